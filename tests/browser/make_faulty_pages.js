#!/usr/bin/env node
// Writes the faulty pages that show the checks find what they look for:
// each is faulty/faultless.html with one fault put in by the edits of its
// row below, beside its expectation (faulty/faultless.json, with the
// row's changes).
//
//   node make_faulty_pages.js OUTDIR
//
// For each row NAME it writes OUTDIR/NAME.html and OUTDIR/NAME.json. An
// edit whose text is not in the page ends the script with status 1, so a
// change to the faultless page cannot leave a fault out unseen.
'use strict';

const fs = require('fs');
const path = require('path');

const kRow = '<tr><td>57 Ann Smith</td><td>9000K Bob</td>' +
  '<td><span aria-hidden="true">..........................</span></td></tr>';
const kStyleEnd = '</style>';

// name: the fault's file name; fault: the comment the page carries;
// edits: [text, replacement] in order; rows: the expectation's rows, when
// the fault changes what the page must show.
const kFaults = [
  { name: 'wrong-colour', fault: "the cells' colour is one step off the palette's brown.",
    edits: [[kStyleEnd, 'td{color:#AA5501}\n' + kStyleEnd]] },
  { name: 'overflow',
    fault: 'names do not wrap, so a long one runs out of its cell on a phone.',
    edits: [[kStyleEnd, 'td{white-space:pre;overflow-wrap:normal}\n' + kStyleEnd],
            ['57 Ann Smith', '57 ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789']],
    rows: [['57 ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789', '9000K Bob', null],
           ['12 Bartholomew Fairweather', '80K Cy', null]] },
  { name: 'block-rows', fault: 'on a narrow screen the rows become blocks.',
    edits: [[kStyleEnd, '@media (max-width:40em){tr,th,td{display:block}}\n' + kStyleEnd]] },
  { name: 'filler-read-aloud', fault: 'the full stops are not hidden from screen readers.',
    edits: [[kRow, kRow.replace(/<span aria-hidden="true">(\.+)<\/span>/, '$1')]] },
  { name: 'wrong-text', fault: 'a name is cut.',
    edits: [['57 Ann Smith', '57 Ann Smit']] },
  { name: 'loads-more', fault: 'the page asks for an icon.',
    edits: [['<title>', '<link rel="icon" href="brimlow.ico">\n<title>']] },
  { name: 'upper-case-headings',
    fault: 'the headings are turned into capitals, which screen readers then read.',
    edits: [[kStyleEnd, 'th{text-transform:uppercase}\n' + kStyleEnd]] },
  { name: 'heading-wraps',
    fault: 'the headings are spaced out so far that a letter wraps to a line of its own.',
    edits: [[kStyleEnd, 'th{overflow-wrap:anywhere;letter-spacing:1ch}\n' + kStyleEnd]] },
  { name: 'name-broken', fault: 'names break anywhere, inside words that would fit.',
    edits: [[kStyleEnd, 'td{word-break:break-all}\n' + kStyleEnd]] },
  { name: 'rows-together', fault: 'no line between the rows on a phone.',
    edits: [[kStyleEnd, 'td{border-style:none solid}\n' + kStyleEnd]] },
  { name: 'scrolls-sideways', fault: 'the page is wider than a small phone.',
    edits: [[kStyleEnd, 'body{min-width:400px}\n' + kStyleEnd]] },
  { name: 'credit-wider', fault: "the credit line's padding widens it beyond the table.",
    edits: [[kStyleEnd, 'footer{padding:0 1ch}\n' + kStyleEnd]] },
  { name: 'credit-wraps',
    fault: "the credit line's padding, inside its box, wraps its 78 characters on a wide screen.",
    edits: [[kStyleEnd,
             'footer{box-sizing:border-box;padding:0 1ch;white-space:pre-wrap}\n' + kStyleEnd]] },
  { name: 'no-heading-one', fault: 'the title is no level-one heading.',
    edits: [['<caption><h1>Faulty</h1></caption>', '<caption>Faulty</caption>']] },
  { name: 'title-twice', fault: 'the title shows as a heading and again as the caption.',
    edits: [['<main>\n<table>\n<caption><h1>Faulty</h1></caption>',
             '<main>\n<h1>Faulty</h1>\n<table>\n<caption>Faulty</caption>']] },
  { name: 'own-font', fault: 'the headings insist on a font of their own.',
    edits: [[kStyleEnd, 'th{font-family:serif !important}\n' + kStyleEnd]] },
  { name: 'axe-violation', fault: 'the page does not say its language.',
    edits: [['<html lang="en">', '<html>']] },
  { name: 'invalid-html', fault: 'a paragraph inside a span, for the HTML checker.',
    edits: [['<td>57 Ann Smith</td>', '<td><span><p>57 Ann Smith</p></span></td>']] },
];

function main() {
  const out = process.argv[2];
  if (!out || process.argv.length !== 3) {
    console.error('usage: node make_faulty_pages.js OUTDIR');
    process.exit(2);
  }
  const faultless = fs.readFileSync(path.join(__dirname, 'faulty', 'faultless.html'), 'utf8');
  const expectation = JSON.parse(
    fs.readFileSync(path.join(__dirname, 'faulty', 'faultless.json'), 'utf8'));
  fs.mkdirSync(out, { recursive: true });
  for (const f of kFaults) {
    let page = faultless.replace('<!-- No fault: every check passes. -->',
                                 `<!-- Fault: ${f.fault} -->`);
    for (const [text, replacement] of f.edits) {
      if (!page.includes(text)) {
        console.error(`make_faulty_pages: ${f.name}: "${text}" is not in faultless.html`);
        process.exit(1);
      }
      page = page.replace(text, replacement);
    }
    if (page === faultless) {
      console.error(`make_faulty_pages: ${f.name} changes nothing`);
      process.exit(1);
    }
    fs.writeFileSync(path.join(out, `${f.name}.html`), page);
    const expected = { ...expectation, ...(f.rows ? { rows: f.rows } : {}) };
    fs.writeFileSync(path.join(out, `${f.name}.json`), JSON.stringify(expected));
  }
}

main();
