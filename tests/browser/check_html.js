#!/usr/bin/env node
// Runs the Nu HTML Checker over web pages and fails on any message it has,
// error, warning or information alike.
//
//   node check_html.js [--java PATH] [--vnu PATH] PAGE_OR_DIR...
//
// Checks every NAME.html named and every one in a directory named (the
// styles inside them too). The checker is vnu.jar of the npm package
// vnu-jar, found through NODE_PATH unless --vnu names it; Java is the one
// given with --java, else "java" on the PATH. Ends with status 0 when the
// checker has nothing to say about any page, else 1 with its messages.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

function usage(message) {
  console.error(`check_html: ${message}`);
  console.error('usage: node check_html.js [--java PATH] [--vnu PATH] PAGE_OR_DIR...');
  process.exit(2);
}

const options = { java: 'java', vnu: null, pages: [] };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
  if (argv[i] === '--java' || argv[i] === '--vnu') {
    if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
    options[argv[i].slice(2)] = argv[++i];
  } else if (argv[i].startsWith('--')) {
    usage(`unknown option ${argv[i]}`);
  } else {
    options.pages.push(argv[i]);
  }
}
if (options.pages.length === 0) usage('no page named');
if (!options.vnu) {
  try {
    options.vnu = require.resolve('vnu-jar/build/dist/vnu.jar');
  } catch (_) {
    usage('vnu-jar is not installed where NODE_PATH points; name vnu.jar with --vnu');
  }
}

const pages = [];
for (const name of options.pages) {
  if (fs.statSync(name).isDirectory()) {
    for (const entry of fs.readdirSync(name).sort()) {
      if (entry.endsWith('.html')) pages.push(path.join(name, entry));
    }
  } else {
    pages.push(name);
  }
}
if (pages.length === 0) usage(`no page in ${options.pages.join(' ')}`);

const run = childProcess.spawnSync(
  options.java,
  ['-jar', options.vnu, '--format', 'json', ...pages],
  { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
if (run.error) {
  console.error(`check_html: cannot run ${options.java}: ${run.error.message}`);
  process.exit(1);
}
let report;
try {
  report = JSON.parse(run.stderr);
} catch (_) {
  console.error(`check_html: the checker said, with status ${run.status}:\n${run.stderr}`);
  process.exit(1);
}
const messages = report.messages || [];
for (const m of messages) {
  const where = m.url ? `${decodeURIComponent(m.url.replace(/^file:/, ''))}` : '';
  const line = m.lastLine ? `:${m.lastLine}:${m.firstColumn || m.lastColumn || ''}` : '';
  const kind = m.subType ? `${m.type} (${m.subType})` : m.type;
  console.log(`FAIL ${where}${line}: ${kind}: ${m.message}`);
}
if (messages.length > 0 || run.status !== 0) {
  console.log(`check_html: ${messages.length} messages about ${pages.length} pages ` +
              `(checker status ${run.status})`);
  process.exit(1);
}
console.log(`check_html: ${pages.length} pages, no message`);
