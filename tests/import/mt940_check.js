// Reads MT940 statements with the mt940js parser (an implementation of the
// format independent of ours) and prints one line per transaction:
// "<YYYY-MM-DD> <amount, money in positive> <purpose>". The purpose is the
// subfields ?20 to ?29 of a structured ":86:" (each trimmed, joined), else
// the whole ":86:" without its line breaks. The file is read as UTF-8 when
// it is valid UTF-8 (a byte-order mark passed over), else in the Windows
// code page; lines before the first field or header block (a bank's own
// lines before the statement, which the parser cannot take) are passed
// over. Exits with 3 when the parser refuses the file.
// Usage: node mt940_check.js FILE
'use strict';
const fs = require('fs');
const mt940 = require('mt940js');

const bytes = fs.readFileSync(process.argv[2]);
// The Windows code page 1252 at 0x80-0x9F (the unassigned bytes as '?');
// every other byte is the ISO-8859-1 character of its value.
const cp1252 = '\u20AC?\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152?\u017D?' +
               '?\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153?\u017E\u0178';
let text;
try {
  text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
} catch (e) {
  text = Array.from(bytes, (b) => (b >= 0x80 && b <= 0x9F ? cp1252[b - 0x80] : String.fromCharCode(b))).join('');
}
const lines = text.split(/\r?\n/);
const first = lines.findIndex((l) => l.startsWith(':') || l.startsWith('{'));
text = lines.slice(Math.max(first, 0)).join('\n');

let statements;
try {
  statements = new mt940.Parser().parse(text);
} catch (e) {
  process.stderr.write(`mt940js: ${e.message}\n`);
  process.exit(3);
}

const pad = (n) => String(n).padStart(2, '0');
const purpose = (t) => {
  const details = t.details || '';
  const s = t.structuredDetails;
  if (s && /\?\d\d/.test(details)) {
    let out = '';
    for (let k = 20; k <= 29; ++k)
      if (s[String(k)] !== undefined) out += s[String(k)].trim();
    return out;
  }
  return details.replace(/\n/g, '').trim();
};
for (const s of statements) {
  for (const t of s.transactions) {
    const d = t.date;
    console.log(`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${t.amount.toFixed(2)} ${purpose(t)}`);
  }
}
