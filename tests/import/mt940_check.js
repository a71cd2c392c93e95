// Reads MT940 statements with the mt940js parser (an implementation of the
// format independent of ours) and prints one line per transaction:
// "<YYYY-MM-DD> <amount, credit positive>". Usage: node mt940_check.js FILE
'use strict';
const fs = require('fs');
const mt940 = require('mt940js');

const pad = (n) => String(n).padStart(2, '0');
const statements = new mt940.Parser().parse(fs.readFileSync(process.argv[2], 'latin1'));
for (const s of statements) {
  for (const t of s.transactions) {
    const d = t.date;
    console.log(`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${t.amount.toFixed(2)}`);
  }
}
