// DuckDB as the Parquet peer of the tests: node duckdb.mjs PEERS_DIR SQL...
// runs each statement in one in-memory database (time zone UTC) and prints
// the rows of the last one, one line each, columns tab-separated, NULL for
// null. PEERS_DIR holds node_modules/@duckdb/node-api (scripts/install-deps).
import { createRequire } from 'node:module';

const require = createRequire(process.argv[2] + '/');
const { DuckDBInstance } = require('@duckdb/node-api');
const db = await DuckDBInstance.create(':memory:');
const connection = await db.connect();
await connection.run("SET TimeZone = 'UTC'");
let rows = [];
for (const sql of process.argv.slice(3)) rows = (await connection.runAndReadAll(sql)).getRows();
for (const row of rows) console.log(row.map((v) => (v === null ? 'NULL' : String(v))).join('\t'));
