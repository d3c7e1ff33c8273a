#!/usr/bin/env node
// Loads top-users web pages in headless Chromium and holds each to the
// expectation beside it (NAME.json beside NAME.html; its format is
// described in tests/browser/page_writer.cpp).
//
//   node check_pages.js [--chromium PATH] [--screenshots DIR] PAGE_OR_DIR...
//
// Every NAME.html named, and every one in a directory named, is checked at
// viewports 320, 360, 768, 1280, 1920 and 2560 pixels wide, at each in
// each of the monospace fonts Noto Sans Mono, DejaVu Sans Mono and
// Liberation Mono (put in place of the page's own "monospace" by a style
// the check adds; Chromium must report that the font is the one used):
//   - the page loads nothing but itself (no request, no script, no
//     external resource);
//   - the page title, the caption, the headings and every cell's text equal
//     the expectation; a column that has run out shows its full stops;
//   - the computed colours (color, background-color) of the caption, the
//     headings, every cell, and the frame's lines and credit line are the
//     PC palette's values of the expectation;
//   - the accessibility tree, as Chromium builds it and as Playwright's
//     ARIA snapshot shows it, holds one table with three column headings
//     and one row for each data row, whose cells are named by their text,
//     the cells of a column that has run out with an empty name;
//   - the table stays a table (its rows and cells are laid out as such);
//   - nothing runs out of the viewport sideways, and all visible text of
//     the caption, the headings, the cells and the credit line lies within
//     the viewport and within its own box;
//   - at 1280 pixels the table is at most 79 characters of its font wide
//     and every run of full stops stands on one line, as in the bulletin.
//
// Chromium is the one given with --chromium, else the first "chromium" or
// "chromium-browser" on the PATH. playwright-core is found through NODE_PATH
// (the node_modules directory of the build tree). Ends with status 0 when
// every check of every page passes, else 1, naming every failed check.
'use strict';

const fs = require('fs');
const path = require('path');
const url = require('url');

// The sixteen PC text colours, by number.
const PALETTE = [
  '#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA',
  '#AA5500', '#AAAAAA', '#555555', '#5555FF', '#55FF55', '#55FFFF',
  '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF',
];
const WIDTHS = [320, 360, 768, 1280, 1920, 2560];
const FONTS = ['Noto Sans Mono', 'DejaVu Sans Mono', 'Liberation Mono'];
const NARROW = 360;  // rows must be set apart up to this width
const HEADINGS = ['Callers', 'Downloaders', 'Uploaders'];
const FILLER = [23, 26, 26];  // full stops of a column that has run out

function usage(message) {
  console.error(`check_pages: ${message}`);
  console.error('usage: node check_pages.js [--chromium PATH] ' +
                '[--screenshots DIR] PAGE_OR_DIR...');
  process.exit(2);
}

function parseArguments(argv) {
  const options = { chromium: null, screenshots: null, pages: [] };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--chromium' || argv[i] === '--screenshots') {
      if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
      options[argv[i].slice(2)] = argv[++i];
    } else if (argv[i].startsWith('--')) {
      usage(`unknown option ${argv[i]}`);
    } else {
      options.pages.push(argv[i]);
    }
  }
  if (options.pages.length === 0) usage('no page named');
  return options;
}

function findChromium(given) {
  if (given) return given;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (_) { /* not here */ }
    }
  }
  usage('no chromium on the PATH; name one with --chromium');
}

function pagesOf(names) {
  const pages = [];
  for (const name of names) {
    if (fs.statSync(name).isDirectory()) {
      for (const entry of fs.readdirSync(name).sort()) {
        if (entry.endsWith('.html')) pages.push(path.join(name, entry));
      }
    } else {
      pages.push(name);
    }
  }
  if (pages.length === 0) usage(`no page in ${names.join(' ')}`);
  return pages;
}

// "#RRGGBB" as getComputedStyle writes it.
function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}

// Whitespace as an accessible name has it: runs of blanks as one, none at
// either end.
function flattened(text) {
  return text.replace(/[ \t\n\r\f]+/g, ' ').trim();
}

// Everything the checks need, gathered in the page.
function gather() {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, right: r.right, width: r.width, height: r.height };
  };
  // The boxes of the element's visible text: of every run of characters
  // other than whitespace, each line of it. (A blank that ends a line hangs
  // beyond the line's end, unseen.)
  const textRects = (e) => {
    const rects = [];
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const run of node.data.matchAll(/[^ \t\n\r\f]+/g)) {
        const range = document.createRange();
        range.setStart(node, run.index);
        range.setEnd(node, run.index + run[0].length);
        for (const r of range.getClientRects()) {
          if (r.width > 0) rects.push({ left: r.left, right: r.right, top: r.top });
        }
      }
    }
    return rects;
  };
  const colours = (e) => {
    const s = getComputedStyle(e);
    return { color: s.color, background: s.backgroundColor };
  };
  const borders = (e) => {
    const s = getComputedStyle(e);
    return ['Top', 'Right', 'Bottom', 'Left']
      .filter((side) => s[`border${side}Style`] !== 'none' &&
                        parseFloat(s[`border${side}Width`]) > 0)
      .map((side) => ({ side, color: s[`border${side}Color`] }));
  };
  // Each word of the element's text (a run without blanks): how many lines
  // it takes, and how wide it is when set on one line.
  const words = (e) => {
    const found = [];
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('[aria-hidden="true"]')) continue;
      for (const run of node.data.matchAll(/[^ \t\n\r\f\u00a0]+/g)) {
        const range = document.createRange();
        range.setStart(node, run.index);
        range.setEnd(node, run.index + run[0].length);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0);
        found.push({
          word: run[0],
          lines: new Set(rects.map((r) => Math.round(r.top))).size,
          width: rects.reduce((sum, r) => sum + r.width, 0),
        });
      }
    }
    return found;
  };
  const contentWidth = (e) => {
    const s = getComputedStyle(e);
    return e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
  };
  // How wide the element's text is when set on one line, in its font.
  const widthOnOneLine = (e) => {
    const probe = document.createElement('span');
    probe.textContent = e.textContent;
    probe.style.whiteSpace = 'pre';
    e.appendChild(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return width;
  };
  const piece = (e) => ({
    words: words(e),
    contentWidth: contentWidth(e),
    lines: new Set(textRects(e).map((r) => Math.round(r.top))).size,
    text: e.textContent,
    innerText: e.innerText,
    colours: colours(e),
    borders: borders(e),
    display: getComputedStyle(e).display,
    box: box(e),
    rects: textRects(e),
  });

  const tables = document.querySelectorAll('table');
  const table = tables[0];
  const caption = table ? table.querySelector('caption') : null;
  const headRows = table ? [...table.querySelectorAll('thead > tr')] : [];
  const bodyRows = table ? [...table.querySelectorAll('tbody > tr')] : [];
  const footer = document.querySelector('footer');

  // The width of 79 characters in the table's font.
  let columns79 = 0;
  if (table) {
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(79);
    probe.style.whiteSpace = 'pre';
    table.querySelector('td').appendChild(probe);
    columns79 = probe.getBoundingClientRect().width;
    probe.remove();
  }

  return {
    documentTitle: document.title,
    titleText: document.querySelector('title')?.textContent ?? null,
    tableCount: tables.length,
    external: document.querySelectorAll(
      'script, link, img, iframe, object, embed, video, audio, source, picture, svg image, base, [src], [srcset]').length,
    resources: performance.getEntriesByType('resource').length,
    viewport: document.documentElement.clientWidth,
    scrollWidth: document.documentElement.scrollWidth,
    table: table && {
      ...piece(table),
      width: table.getBoundingClientRect().width,
      columns79,
    },
    caption: caption && piece(caption),
    headRows: headRows.map((tr) => ({
      display: getComputedStyle(tr).display,
      cells: [...tr.children].map((c) => ({
        tag: c.tagName,
        scope: c.getAttribute('scope'),
        ...piece(c),
      })),
    })),
    bodyRows: bodyRows.map((tr) => ({
      display: getComputedStyle(tr).display,
      cells: [...tr.children].map((c) => {
        const hidden = c.querySelector('[aria-hidden="true"]');
        return {
          tag: c.tagName,
          hiddenText: hidden ? hidden.textContent : null,
          hiddenLines: hidden
            ? new Set(textRects(hidden).map((r) => Math.round(r.top))).size
            : 0,
          spans: [...c.querySelectorAll('*')].map(colours),
          ...piece(c),
        };
      }),
    })),
    footer: footer && { ...piece(footer), oneLine: widthOnOneLine(footer) },
    headingsOne: [...document.querySelectorAll('h1')].map((h) => ({
      inCaption: h.parentElement === caption,
      ...piece(h),
    })),
  };
}

// The family of the font Chromium draws the element's text in.
async function fontUsed(page, selector) {
  const session = await page.context().newCDPSession(page);
  try {
    await session.send('DOM.enable');
    await session.send('CSS.enable');
    const { root } = await session.send('DOM.getDocument');
    const { nodeId } = await session.send('DOM.querySelector',
      { nodeId: root.nodeId, selector });
    if (!nodeId) return null;
    const { fonts } = await session.send('CSS.getPlatformFontsForNode', { nodeId });
    return fonts.map((f) => f.familyName).join(', ');
  } finally {
    await session.detach();
  }
}

// The violations axe-core finds in the page, colour contrast left aside.
async function axeViolations(page, axeSource) {
  await page.addScriptTag({ content: axeSource });
  const results = await page.evaluate(() =>
    window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.filter((v) => v.id !== 'color-contrast');
}

// The checks of the layout in one font at one width.
function checkLayout(facts, expected, width, fail) {
  const near = 0.5;
  const unbrokenWords = (what, piece) => {
    for (const w of piece.words) {
      if (w.lines > 1 && w.width <= piece.contentWidth + near) {
        fail(`${what}: ${JSON.stringify(w.word)} broken across ${w.lines} ` +
             `lines, though it fits its cell (${w.width.toFixed(1)} of ` +
             `${piece.contentWidth.toFixed(1)} px)`);
      }
    }
  };
  if (facts.headRows.length === 1) {
    facts.headRows[0].cells.forEach((c, i) => {
      if (c.lines !== 1) {
        fail(`heading ${i + 1} ${JSON.stringify(c.text)} takes ${c.lines} lines`);
      }
      unbrokenWords(`heading ${i + 1}`, c);
    });
  }
  facts.bodyRows.forEach((row, r) => {
    row.cells.forEach((c, i) => unbrokenWords(`row ${r + 1}, ${HEADINGS[i]}`, c));
  });

  // Rows set apart on a narrow screen: a line above each row but the
  // first, in the frame's colour (which the frame checks hold it to),
  // seen unless the frame is drawn in the cells' own background.
  if (width <= NARROW) {
    const frame = rgb(PALETTE[expected.colours.frame[0]]);
    const unseen = expected.colours.frame[0] === expected.colours.cells[1];
    facts.bodyRows.slice(1).forEach((row, r) => {
      const apart = row.cells.length > 0 && row.cells.every((c) =>
        c.borders.some((b) => b.side === 'Top' &&
                              (unseen || b.color !== c.colours.background) &&
                              b.color === frame));
      if (!apart) fail(`row ${r + 2} not set apart from row ${r + 1}`);
    });
  }

  // One level-one heading, the title shown once.
  const wantHeading = expected.caption === null ? flattened(expected.title)
                                                : expected.caption;
  if (facts.headingsOne.length !== 1) {
    fail(`${facts.headingsOne.length} level-one headings, expected 1`);
  } else {
    const h = facts.headingsOne[0];
    if (h.text !== wantHeading) {
      fail(`level-one heading ${JSON.stringify(h.text)}, expected ` +
           `${JSON.stringify(wantHeading)}`);
    }
    if (expected.caption !== null && !h.inCaption) {
      fail('level-one heading outside the caption: the title shows twice');
    }
    if (expected.caption === null && (h.box.width > 1 || h.box.height > 1)) {
      fail(`level-one heading shown (${h.box.width} by ${h.box.height} px) ` +
           'on a page without a title');
    }
    if (expected.caption !== null) unbrokenWords('level-one heading', h);
  }

  // The credit line as wide as the table.
  if (facts.footer && facts.table &&
      (Math.abs(facts.footer.box.left - facts.table.box.left) > near ||
       Math.abs(facts.footer.box.right - facts.table.box.right) > near)) {
    fail(`credit line from ${facts.footer.box.left} to ${facts.footer.box.right} ` +
         `px, the table from ${facts.table.box.left} to ${facts.table.box.right} px`);
  }
  // The credit line on one line wherever the table is wider than it.
  if (facts.footer && facts.table && facts.footer.lines > 1 &&
      facts.table.box.width > facts.footer.oneLine + near) {
    fail(`the credit line takes ${facts.footer.lines} lines, the table ` +
         `(${facts.table.box.width} px) being wider than it (${facts.footer.oneLine} px)`);
  }
}

// The table in Chromium's own accessibility tree: its name, and for every
// row the role and name of each cell.
async function chromiumTable(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const role = (n) => (n.role ? n.role.value : '');
  const name = (n) => (n.name ? n.name.value : '');
  const tables = nodes.filter((n) => !n.ignored && role(n) === 'table');
  const result = { tables: tables.length, name: null, rows: [] };
  if (tables.length !== 1) return result;
  result.name = name(tables[0]);
  // Depth first through ignored and grouping nodes, in document order.
  const visit = (n, found) => {
    for (const id of n.childIds || []) {
      const child = byId.get(id);
      if (!child) continue;
      if (!child.ignored && role(child) === 'row') {
        const cells = [];
        const collect = (m) => {
          for (const cid of m.childIds || []) {
            const c = byId.get(cid);
            if (!c) continue;
            if (!c.ignored && ['cell', 'gridcell', 'columnheader', 'rowheader']
              .includes(role(c))) {
              cells.push({ role: role(c), name: name(c) });
            } else {
              collect(c);
            }
          }
        };
        collect(child);
        found.push(cells);
      } else {
        visit(child, found);
      }
    }
  };
  visit(tables[0], result.rows);
  return result;
}

// The same from Playwright's ARIA snapshot of the page.
async function ariaTable(page) {
  const snapshot = await page.locator('body').ariaSnapshotJSON();
  const tables = [];
  const find = (nodes) => {
    for (const n of nodes || []) {
      if (n.role === 'table') tables.push(n);
      else find(n.children);
    }
  };
  find(Array.isArray(snapshot) ? snapshot : [snapshot]);
  const result = { tables: tables.length, name: null, rows: [] };
  if (tables.length !== 1) return result;
  result.name = tables[0].name || '';
  const rows = (nodes) => {
    for (const n of nodes || []) {
      if (n.role === 'row') {
        result.rows.push((n.children || [])
          .filter((c) => c.role !== 'text')
          .map((c) => ({ role: c.role, name: c.name || '' })));
      } else {
        rows(n.children);
      }
    }
  };
  rows(tables[0].children);
  return result;
}

function checkPage(facts, chromiumTree, ariaTree, expected, width, fail) {
  const near = 0.5;  // a half pixel of rounding
  const colourPair = (pc) => ({ color: rgb(PALETTE[pc[0]]),
                                background: rgb(PALETTE[pc[1]]) });
  const sameColours = (what, actual, pc) => {
    const want = colourPair(pc);
    if (actual.color !== want.color) {
      fail(`${what}: color ${actual.color}, expected ${want.color}`);
    }
    if (actual.background !== want.background) {
      fail(`${what}: background-color ${actual.background}, ` +
           `expected ${want.background}`);
    }
  };
  const frameLines = (what, borders) => {
    const want = rgb(PALETTE[expected.colours.frame[0]]);
    for (const b of borders) {
      if (b.color !== want) {
        fail(`${what}: ${b.side.toLowerCase()} line ${b.color}, expected ${want}`);
      }
    }
  };
  const withinViewport = (what, piece) => {
    for (const r of piece.rects) {
      if (r.left < -near || r.right > facts.viewport + near) {
        fail(`${what}: text from ${r.left} to ${r.right} px, outside the ` +
             `viewport of ${facts.viewport} px`);
        return;
      }
      if (r.left < piece.box.left - near || r.right > piece.box.right + near) {
        fail(`${what}: text from ${r.left} to ${r.right} px runs out of its ` +
             `box (${piece.box.left} to ${piece.box.right} px)`);
        return;
      }
    }
  };

  // Self-contained.
  if (facts.external !== 0) fail(`${facts.external} elements that load or run something`);
  if (facts.resources !== 0) fail(`${facts.resources} resources loaded besides the page`);

  // Title.
  if (facts.titleText !== expected.title) {
    fail(`<title> ${JSON.stringify(facts.titleText)}, expected ` +
         `${JSON.stringify(expected.title)}`);
  }
  if (facts.documentTitle !== flattened(expected.title)) {
    fail(`document.title ${JSON.stringify(facts.documentTitle)}, expected ` +
         `${JSON.stringify(flattened(expected.title))}`);
  }

  // One table.
  if (facts.tableCount !== 1 || !facts.table) {
    fail(`${facts.tableCount} tables, expected 1`);
    return;
  }
  if (facts.table.display !== 'table') fail(`table shown as ${facts.table.display}`);
  frameLines('table', facts.table.borders);
  if (facts.table.borders.length !== 4) {
    fail(`table frame has ${facts.table.borders.length} sides, expected 4`);
  }
  sameColours('table (frame)', facts.table.colours, expected.colours.frame);

  // Caption.
  if (expected.caption === null) {
    if (facts.caption) fail(`a caption ${JSON.stringify(facts.caption.text)}, expected none`);
  } else if (!facts.caption) {
    fail(`no caption, expected ${JSON.stringify(expected.caption)}`);
  } else {
    if (facts.caption.text !== expected.caption) {
      fail(`caption ${JSON.stringify(facts.caption.text)}, expected ` +
           `${JSON.stringify(expected.caption)}`);
    }
    if (facts.caption.innerText !== expected.caption) {
      fail(`caption shows ${JSON.stringify(facts.caption.innerText)}, ` +
           `expected ${JSON.stringify(expected.caption)}`);
    }
    sameColours('caption', facts.caption.colours, expected.colours.caption);
    frameLines('caption', facts.caption.borders);
    withinViewport('caption', facts.caption);
  }

  // Headings.
  if (facts.headRows.length !== 1) {
    fail(`${facts.headRows.length} heading rows, expected 1`);
  } else {
    const cells = facts.headRows[0].cells;
    if (facts.headRows[0].display !== 'table-row') {
      fail(`heading row shown as ${facts.headRows[0].display}`);
    }
    if (cells.length !== 3) fail(`${cells.length} headings, expected 3`);
    cells.slice(0, 3).forEach((c, i) => {
      const what = `heading ${i + 1}`;
      if (c.tag !== 'TH' || c.scope !== 'col') {
        fail(`${what}: <${c.tag.toLowerCase()} scope=${c.scope}>, expected <th scope=col>`);
      }
      if (c.text !== HEADINGS[i] || c.innerText !== HEADINGS[i]) {
        fail(`${what}: ${JSON.stringify(c.innerText)}, expected ${JSON.stringify(HEADINGS[i])}`);
      }
      if (c.display !== 'table-cell') fail(`${what} shown as ${c.display}`);
      sameColours(what, c.colours, expected.colours.headings);
      frameLines(what, c.borders);
      withinViewport(what, c);
    });
  }

  // Data rows.
  if (facts.bodyRows.length !== expected.rows.length) {
    fail(`${facts.bodyRows.length} data rows, expected ${expected.rows.length}`);
  }
  facts.bodyRows.slice(0, expected.rows.length).forEach((row, r) => {
    if (row.display !== 'table-row') fail(`row ${r + 1} shown as ${row.display}`);
    if (row.cells.length !== 3) fail(`row ${r + 1}: ${row.cells.length} cells, expected 3`);
    row.cells.slice(0, 3).forEach((c, i) => {
      const what = `row ${r + 1}, ${HEADINGS[i]}`;
      const want = expected.rows[r][i];
      if (c.tag !== 'TD') fail(`${what}: a <${c.tag.toLowerCase()}>, expected <td>`);
      if (c.display !== 'table-cell') fail(`${what} shown as ${c.display}`);
      if (want === null) {
        const dots = '.'.repeat(FILLER[i]);
        if (c.text !== dots || c.hiddenText !== dots) {
          fail(`${what}: ${JSON.stringify(c.text)} (hidden: ` +
               `${JSON.stringify(c.hiddenText)}), expected ${FILLER[i]} full ` +
               'stops hidden from screen readers');
        }
        if (width >= 1280 && c.hiddenLines !== 1) {
          fail(`${what}: the full stops take ${c.hiddenLines} lines, expected 1`);
        }
      } else {
        if (c.text !== want) {
          fail(`${what}: ${JSON.stringify(c.text)}, expected ${JSON.stringify(want)}`);
        }
        if (c.innerText !== want) {
          fail(`${what}: shows ${JSON.stringify(c.innerText)}, expected ` +
               `${JSON.stringify(want)}`);
        }
        if (c.hiddenText !== null) fail(`${what}: text hidden from screen readers`);
      }
      sameColours(what, c.colours, expected.colours.cells);
      const wantColour = rgb(PALETTE[expected.colours.cells[0]]);
      for (const s of c.spans) {
        if (s.color !== wantColour) {
          fail(`${what}: text inside it in ${s.color}, expected ${wantColour}`);
        }
      }
      frameLines(what, c.borders);
      withinViewport(what, c);
    });
  });

  // Credit line.
  if (!facts.footer) {
    fail('no credit line');
  } else {
    const notice = 'Free software for the SysOps who keep the boards alive';
    const version = facts.footer.text.replace(/^Created by Brimlow (\S+) {2}.*$/s, '$1');
    const credit = `Created by Brimlow ${expected.version || version}  ${notice}`;
    if (facts.footer.text !== credit || !/^[0-9]+(\.[0-9]+)*$/.test(version)) {
      fail(`credit line ${JSON.stringify(facts.footer.text)}, expected ${JSON.stringify(credit)}`);
    }
    sameColours('credit line', facts.footer.colours, expected.colours.frame);
    withinViewport('credit line', facts.footer);
  }

  // Width.
  if (facts.scrollWidth > facts.viewport) {
    fail(`the page is ${facts.scrollWidth} px wide, wider than the viewport ` +
         `of ${facts.viewport} px`);
  }
  if (width >= 1280 && facts.table.width > facts.table.columns79 + near) {
    fail(`table ${facts.table.width} px wide, more than 79 characters ` +
         `(${facts.table.columns79} px)`);
  }

  // Accessibility trees.
  for (const [source, tree] of [['Chromium', chromiumTree], ['ARIA snapshot', ariaTree]]) {
    const what = `accessibility tree (${source})`;
    if (tree.tables !== 1) {
      fail(`${what}: ${tree.tables} tables, expected 1`);
      continue;
    }
    const wantName = expected.caption === null ? '' : flattened(expected.caption);
    if (flattened(tree.name) !== wantName) {
      fail(`${what}: table named ${JSON.stringify(tree.name)}, expected ${JSON.stringify(wantName)}`);
    }
    if (tree.rows.length !== expected.rows.length + 1) {
      fail(`${what}: ${tree.rows.length} rows, expected ${expected.rows.length + 1}`);
      continue;
    }
    const heading = tree.rows[0];
    const headingText = JSON.stringify(heading);
    if (heading.length !== 3 || heading.some((c, i) =>
      c.role !== 'columnheader' || c.name !== HEADINGS[i])) {
      fail(`${what}: heading row ${headingText}, expected three column headings ` +
           HEADINGS.join(', '));
    }
    expected.rows.forEach((want, r) => {
      const cells = tree.rows[r + 1];
      if (cells.length !== 3) {
        fail(`${what}: row ${r + 1} has ${cells.length} cells, expected 3`);
        return;
      }
      cells.forEach((c, i) => {
        const wantName = want[i] === null ? '' : flattened(want[i]);
        if (!['cell', 'gridcell'].includes(c.role)) {
          fail(`${what}: row ${r + 1}, ${HEADINGS[i]} is a ${c.role}, expected a cell`);
        }
        if (flattened(c.name) !== wantName) {
          fail(`${what}: row ${r + 1}, ${HEADINGS[i]} named ` +
               `${JSON.stringify(c.name)}, expected ${JSON.stringify(wantName)}`);
        }
      });
    });
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const { chromium } = require('playwright-core');
  const executablePath = findChromium(options.chromium);
  const pages = pagesOf(options.pages);
  if (options.screenshots) fs.mkdirSync(options.screenshots, { recursive: true });

  const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  const browser = await chromium.launch({ executablePath, headless: true });
  let failures = 0;
  const report = (where, messages) => {
    if (messages.length === 0) {
      console.log(`ok   ${where}`);
      return;
    }
    failures += messages.length;
    for (const m of messages.slice(0, 40)) console.log(`FAIL ${where}: ${m}`);
    if (messages.length > 40) console.log(`FAIL ${where}: and ${messages.length - 40} more`);
  };
  try {
    for (const file of pages) {
      const json = file.replace(/\.html$/, '.json');
      let expected;
      try {
        expected = JSON.parse(fs.readFileSync(json, 'utf8'));
      } catch (e) {
        console.log(`FAIL ${file}: no expectation ${json} (${e.message})`);
        ++failures;
        continue;
      }
      for (const width of WIDTHS) {
        const context = await browser.newContext({ viewport: { width, height: 800 } });
        const page = await context.newPage();
        const requests = [];
        page.on('request', (request) => requests.push(request.url()));
        const pageUrl = url.pathToFileURL(path.resolve(file)).href;
        await page.goto(pageUrl, { waitUntil: 'load' });
        const chromiumTree = await chromiumTable(page);
        const ariaTree = await ariaTable(page);
        const fontStyle = await page.addStyleTag({ content: '/* fonts */' });
        for (const font of FONTS) {
          await fontStyle.evaluate((style, family) => {
            style.textContent = `*{font-family:"${family}" !important}`;
          }, font);
          const facts = await page.evaluate(gather);
          const messages = [];
          const fail = (message) => messages.push(message);
          for (const other of requests.filter((u) => u !== pageUrl)) {
            fail(`the page asks for ${other}`);
          }
          for (const selector of ['th', 'td']) {
            const used = await fontUsed(page, selector);
            if (used !== null && used !== font) {
              fail(`${selector} is drawn in ${used}, not in ${font}`);
            }
          }
          checkPage(facts, chromiumTree, ariaTree, expected, width, fail);
          checkLayout(facts, expected, width, fail);
          if (options.screenshots) {
            const shot = path.join(options.screenshots,
              `${path.basename(file, '.html')}-${font.replace(/ /g, '')}-${width}.png`);
            await page.screenshot({ path: shot, fullPage: true });
          }
          report(`${file} in ${font} at ${width} px`, messages);
        }
        await fontStyle.evaluate((style) => style.remove());
        const violations = await axeViolations(page, axeSource);
        report(`${file} at ${width} px`, violations.map((v) =>
          `axe-core: ${v.id}: ${v.help} (${v.nodes.length} elements: ` +
          `${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join('; ')})`));
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  const checked = `${pages.length} pages at ${WIDTHS.join(', ')} px in ` +
                  FONTS.join(', ');
  if (failures > 0) {
    console.log(`check_pages: ${failures} failed checks in ${checked}`);
    process.exit(1);
  }
  console.log(`check_pages: ${checked}, every check passed`);
}

main().catch((e) => {
  console.error(`check_pages: ${e.stack || e}`);
  process.exit(1);
});
