/*
 * Joins two sorted inputs group by group; a group is the range groupBegin to groupEnd, and an
 * empty one marks the end of a side. RunLoop loads the first group of both sides, runs the loop
 * body and turns its outcome into a code. Walk compares the current groups and hands them to Map,
 * which splits them into pairs; MapPair fills the records, calls the mapping and lets Out write
 * the result. The four keyed joins differ only in their Unmatched flags.
 */
#include "common/runtime/object_cache.h"
#include "common/runtime/logger.h"
#include "components/sort/join/join.h"

namespace kiv {

namespace {

// What a loop does with a group that has no partner: map it alone (true) or
// skip it.
struct Unmatched {
  bool left;
  bool right;
};

void FillRecord(Side& side, unsigned long index) {
  for (size_t f = 0; f < side.dataSets.size(); ++f)
    side.dataSets[f]->FillObject(index, *g_ObjectCache, side.record, f);
}

// A null side stands for a missing partner: its record is not filled, and the mapping gets a null
// pointer in place of its values.
void MapPair(Side* left, unsigned long l, Side* right, unsigned long r, Out& out,
             IntervalStats& stats) {
  if (left != nullptr) FillRecord(*left, l);
  if (right != nullptr) FillRecord(*right, r);
  out.record.Reset(*g_ObjectCache);
  Mapping& m = out._mapping;
  // Targets are reset for each pair because Output reads them after Map; a target set for one pair
  // would otherwise also route the next. -1 and an empty path mean no target.
  m._fd = m._defaultFD;
  m._path.clear();
  m._leftFD = -1;
  m._rightFD = -1;
  m._leftPath.clear();
  m._rightPath.clear();
  ++out.pairNo;
  m.Map<void, void, void>(left != nullptr ? left->record.values.data() : nullptr,
                          right != nullptr ? right->record.values.data() : nullptr,
                          out.record.values.data());
  out.Output(left, right);
  g_ObjectCache->Recycle();
  stats.Tick();
}

// Runs a loop body (true: walked to the end) with the run's statistics; the
// outputs are closed before the SUCC line. A stop by the mapping is logged
// (FAIL, or WARNING when it ends with status 0) and gives its code + 1.
template <typename Body>
int RunLoop(Side& left, Side& right, Out& out, Body body) {
  IntervalStats stats(out.stdoutCount);
  try {
    if (!left.NextGroup() || !right.NextGroup() || !body(stats) || !out.Close()) return 1;
  } catch (const __detail::terminate& stop) {
    g_Logger->Log(stop.code() >= 2 ? WARNING : FAIL, std::string(stop.what()));
    return stop.code() + 1;
  } catch (const internal::output_failure&) {
    return 1;
  }
  stats.Success();
  return 0;
}

// Walks the groups of both sides; `unmatched` tells the join type.
int Walk(Side& left, Side& right, Out& out, Unmatched unmatched) {
  return RunLoop(left, right, out, [&](IntervalStats& stats) {
    for (;;) {
      const bool leftDone = left.groupBegin == left.groupEnd;
      const bool rightDone = right.groupBegin == right.groupEnd;
      if (leftDone && rightDone) break;
      // One side is used up, so the remaining groups of the other have no partner. If the join
      // type skips those, the loop ends and leaves them unread.
      if (leftDone || rightDone) {
        Side& rest = leftDone ? right : left;
        if (!(leftDone ? unmatched.right : unmatched.left)) break;
        if (leftDone) {
          Map(left, 0, 0, right, right.groupBegin, right.groupEnd, out, stats);
        } else {
          Map(left, left.groupBegin, left.groupEnd, right, 0, 0, out, stats);
        }
        if (!rest.NextGroup()) return false;
        continue;
      }
      switch (Compare(left, left.groupBegin, right, right.groupBegin)) {
        // A null key on the left moves like a smaller one: left advances alone, and the right
        // group stays for the next comparison.
        case CompareResult::Less:
        case CompareResult::LeftNull:
          if (unmatched.left) Map(left, left.groupBegin, left.groupEnd, right, 0, 0, out, stats);
          if (!left.NextGroup()) return false;
          break;
        case CompareResult::Equal:
          Map(left, left.groupBegin, left.groupEnd, right, right.groupBegin, right.groupEnd, out,
              stats);
          if (!left.NextGroup() || !right.NextGroup()) return false;
          break;
        case CompareResult::Greater:
        case CompareResult::RightNull:
          if (unmatched.right) Map(left, 0, 0, right, right.groupBegin, right.groupEnd, out, stats);
          if (!right.NextGroup()) return false;
          break;
        // Null keys do not match each other: 2 left and 3 right records are mapped as 5 lone
        // records in an outer join, where Equal would give 6 pairs.
        case CompareResult::BothNull:
          if (unmatched.left) Map(left, left.groupBegin, left.groupEnd, right, 0, 0, out, stats);
          if (unmatched.right) Map(left, 0, 0, right, right.groupBegin, right.groupEnd, out, stats);
          if (!left.NextGroup() || !right.NextGroup()) return false;
          break;
      }
    }
    return true;
  });
}

}  // namespace

void Map(Side& left, unsigned long leftBegin, unsigned long leftEnd, Side& right,
         unsigned long rightBegin, unsigned long rightEnd, Out& out, IntervalStats& stats) {
  if (rightBegin == rightEnd) {
    for (unsigned long l = leftBegin; l < leftEnd; ++l) MapPair(&left, l, nullptr, 0, out, stats);
  } else if (leftBegin == leftEnd) {
    for (unsigned long r = rightBegin; r < rightEnd; ++r)
      MapPair(nullptr, 0, &right, r, out, stats);
  } else {
    // The left index runs fastest: two records on each side give (0,0), (1,0), (0,1), (1,1),
    // written as left, right.
    for (unsigned long r = rightBegin; r < rightEnd; ++r)
      for (unsigned long l = leftBegin; l < leftEnd; ++l) MapPair(&left, l, &right, r, out, stats);
  }
}

int LeftJoin(Side& left, Side& right, Out& out) { return Walk(left, right, out, {true, false}); }
int RightJoin(Side& left, Side& right, Out& out) { return Walk(left, right, out, {false, true}); }
int InnerJoin(Side& left, Side& right, Out& out) { return Walk(left, right, out, {false, false}); }
int OuterJoin(Side& left, Side& right, Out& out) { return Walk(left, right, out, {true, true}); }

// The sides have no keys: each first group is the whole input.
int CrossJoin(Side& left, Side& right, Out& out) {
  return RunLoop(left, right, out, [&](IntervalStats& stats) {
    // Without this test Map would take an empty side for a missing partner and map the other
    // side's records alone.
    if (left.groupBegin != left.groupEnd && right.groupBegin != right.groupEnd)
      Map(left, left.groupBegin, left.groupEnd, right, right.groupBegin, right.groupEnd, out,
          stats);
    return true;
  });
}

}  // namespace kiv
