// The page in the browser (tablora.html), driven in Debian's headless
// Chromium or Firefox ESR as a user drives it: files chosen in the file dialog and dropped
// on the page, the tables saved as CSV and as workbooks through the
// browser's downloads, damaged files, refused drops, the size limit. Every
// test also checks that the page asked for nothing beyond itself, raised
// no error and kept no file in its memory.
//
//   node --test page_test.js   (with the environment below)
//
// TABLORA_PAGE      the page (build/wasm/web/tablora.html)
// TABLORA_MODULES   node_modules holding puppeteer-core
// TABLORA_SAMPLES   the sample files and their CSVs (examples/)
// TABLORA_WORKBOOK  check_workbook.py, which reads a workbook back
// TABLORA_PYTHON    Debian's python3, which has openpyxl for it
// TABLORA_WORK      a folder for the test's files
// TABLORA_BROWSER   chromium (the default) or firefox
// TABLORA_CHROMIUM  Chromium (/usr/bin/chromium)
// TABLORA_FIREFOX   Firefox ESR (/usr/bin/firefox-esr), driven over WebDriver BiDi
'use strict';

const { describe, it, before, after, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const pagePath = env('TABLORA_PAGE');
const puppeteer = require(path.join(env('TABLORA_MODULES'), 'puppeteer-core'));
const samples = env('TABLORA_SAMPLES');
const work = env('TABLORA_WORK');

const sample = (name) => path.join(samples, name);
const readSample = (name) => fs.readFileSync(sample(name));

// The samples with a table, and the CSV that each gives.
const kTables = [
  { file: 'providers.idd', csv: 'providers.csv' },
  { file: 'table-second.hdf', csv: 'table-second.csv' },
  { file: 'two-tables.hdf', csv: 'two-tables.csv' },
];

// Damaged files, made from a sample, and what the window says of each.
const kDamaged = [
  {
    name: 'flipped.hdf',
    bytes: () => {
      const bytes = Buffer.from(readSample('table-second.hdf'));
      bytes[bytes.length - 5] ^= 0x01;
      return bytes;
    },
    text: 'Cannot read "flipped.hdf": checksum mismatch in block 2.',
  },
  {
    name: 'cut.idd',
    bytes: () => readSample('providers.idd').subarray(0, 40),
    text: 'Cannot read "cut.idd": block 0 runs past the end of the file.',
  },
  {
    name: 'empty.hdf',
    bytes: () => Buffer.alloc(0),
    text: 'Cannot read "empty.hdf": the file is empty.',
  },
  {
    name: 'text.hdf',
    bytes: () => Buffer.from('Prov,Ant ,Serv\r\nPr01,0001,0001\r\n'),
    text: 'Cannot read "text.hdf": the file is neither an HDF nor an IDD file.',
  },
];

const firefox = process.env.TABLORA_BROWSER === 'firefox';

// A CRC-32 (zlib's), as the formats take it.
const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (const byte of bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return ~c >>> 0;
}
// The CRC of a record whose own CRC, at crcAt, is left out.
const crcAround = (record, crcAt) => crc32(record.subarray(crcAt + 4),
                                          crc32(record.subarray(0, crcAt)));

// An IDD file with one provider table of count records, made from
// providers.idd's header and block record, and the CSV it gives.
function largeTable(count) {
  const sample = readSample('providers.idd');
  const payload = Buffer.alloc(count * 16);
  const lines = ['Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3'];
  for (let r = 0; r < count; ++r) {
    const words = [1 + (r % 0xFFFD)];
    for (let k = 1; k < 8; ++k) words.push((r * 7 + k * 4099) & 0xFFFF);
    words.forEach((word, k) => payload.writeUInt16BE(word, r * 16 + 2 * k));
    lines.push('Pr' + (r + 1).toString(16).toUpperCase().padStart(2, '0') + ',' +
               words.map((word) => word.toString(16).toUpperCase().padStart(4, '0')).join(','));
  }
  const block = Buffer.concat([sample.subarray(20, 40), payload]);
  block.writeUInt32LE(payload.length, 12);
  block.writeUInt32LE(crcAround(block, 16), 16);
  const end = Buffer.from('END \0\0\0\0\0\0\0\0\0\0\0\0', 'latin1');
  end.writeUInt32LE(1, 4);
  end.writeUInt32LE(20 + block.length + end.length, 8);
  end.writeUInt32LE(crcAround(end, 12), 12);
  return { bytes: Buffer.concat([sample.subarray(0, 20), block, end]), lines };
}

let browser;
let downloads;  // Chromium's session, which reports the downloads
let downloadFolder;  // where the browser downloads, for the test running
let server;     // a static server of the page's folder, on the loopback
let serverUrl;
let serverDown = false;  // it answers 503 to everything, as if offline
// What the server serves: the page, and beside it what installing it needs.
const kServed = {
  '/tablora.html': 'text/html; charset=utf-8',
  '/tablora.webmanifest': 'application/manifest+json',
  '/tablora-192.png': 'image/png',
  '/service_worker.js': 'text/javascript',
};
const servedByTheServer = (request) => serverUrl !== undefined &&
  new URL(request).origin === new URL(serverUrl).origin &&
  Object.hasOwn(kServed, new URL(request).pathname);

before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  if (firefox) {
    // Firefox downloads into one folder, which each test empties first.
    downloadFolder = path.join(work, 'downloads');
    fs.mkdirSync(downloadFolder);
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.TABLORA_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: path.join(work, 'profile'),
      extraPrefsFirefox: {
        'browser.download.dir': downloadFolder,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
      },
    });
  } else {
    browser = await puppeteer.launch({
      executablePath: process.env.TABLORA_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      userDataDir: path.join(work, 'profile'),
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--disable-quic'],
    });
    downloads = await browser.target().createCDPSession();
  }
  server = http.createServer((request, response) => {
    if (serverDown) {
      response.writeHead(503).end();
      return;
    }
    const type = kServed[request.url];
    if (!type) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type });
    fs.createReadStream(path.join(path.dirname(pagePath), request.url)).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/tablora.html`;
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The page, opened afresh for each test, and what it did: every request,
// every page error and console error.
let page;
let requests;
let problems;
let folderCount = 0;

async function openPage(url = pathToFileURL(pagePath).href, setUp = null,
                        { started = true, javaScript = true } = {}) {
  page = await browser.newPage();
  if (!javaScript) await page.setJavaScriptEnabled(false);
  requests = [];
  problems = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  // Every download that the page starts by a link, noted in the page as it
  // starts: the browser reports it only a moment later. And every file
  // dialog it opens, with whether the user's action allowed it.
  await page.evaluateOnNewDocument(() => {
    window.downloadsStarted = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.hasAttribute('download')) window.downloadsStarted.push(this.download);
      return click.call(this);
    };
    window.fileDialogs = [];
    const open = HTMLInputElement.prototype.click;
    HTMLInputElement.prototype.click = function () {
      if (this.type === 'file') window.fileDialogs.push(navigator.userActivation.isActive);
      return open.call(this);
    };
  });
  if (setUp) await page.evaluateOnNewDocument(setUp);
  if (firefox) {
    for (const name of fs.readdirSync(downloadFolder)) fs.rmSync(path.join(downloadFolder, name));
  } else {
    downloadFolder = path.join(work, `downloads-${++folderCount}`);
    fs.mkdirSync(downloadFolder);
    await downloads.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloadFolder, eventsEnabled: true,
    });
  }
  await page.goto(url);
  if (started) await page.waitForSelector('html[data-done="0"]');
  return url;
}

beforeEach(async () => { await openPage(); });

afterEach(async () => {
  // Nothing of a read or a save stays in the page's own file system: the
  // file read; a save is made in memory and writes no file there at all.
  const left = await page.evaluate(() => ['/tmp', '/files'].flatMap(
    (folder) => FS.readdir(folder).filter((name) => name !== '.' && name !== '..')
      .map((name) => `${folder}/${name}`)));
  assert.deepEqual(left, [], 'the page kept files in its memory');
  const url = page.url();
  await page.close();
  // Nothing but the page itself (served, what installing it needs beside
  // it), and what it made in memory.
  const elsewhere = requests.filter((request) => request !== url && !servedByTheServer(request) &&
                                    !request.startsWith('data:') && !request.startsWith('blob:'));
  assert.deepEqual(elsewhere, [], 'the page asked for something beyond itself');
  assert.deepEqual(problems, [], 'the page reported errors');
});

// Runs action and waits until the page has ended the command it starts.
async function command(action) {
  const before = await page.evaluate(() => Number(document.documentElement.dataset.done));
  await action();
  await page.waitForFunction((n) => Number(document.documentElement.dataset.done) > n, {}, before);
}

async function chooseFile(file) {
  await command(async () => {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
    await chooser.accept([file]);
  });
}

// Drops files on the page, as a drag from the desktop would: each named
// in names, holding contents[content[i]] (content: one index for all, or
// one for each).
async function dropContents(names, contents, content) {
  const data = contents.map((bytes) => bytes.toString('base64'));
  await command(() => page.evaluate((names, data, content) => {
    const contents = data.map((text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    const transfer = new DataTransfer();
    names.forEach((name, i) => {
      transfer.items.add(new File([contents[Array.isArray(content) ? content[i] : content]], name));
    });
    const target = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true,
                                                 cancelable: true }));
    }
  }, names, data, content));
}

// Drops files ({name, bytes}).
const drop = (files) => dropContents(files.map((file) => file.name),
                                     files.map((file) => file.bytes), files.map((file, i) => i));
// Drops files named names, each holding bytes.
const dropNamed = (names, bytes = Buffer.alloc(0)) => dropContents(names, [bytes], 0);

// Waits for the download that starts next: call before it starts, await
// what it returns once it has. Chromium reports its downloads; Firefox's
// are awaited in the folder, whole once its partial file is gone.
function expectDownload() {
  if (firefox) {
    return async () => {
      for (;;) {
        const names = fs.readdirSync(downloadFolder);
        if (names.length > 0 && !names.some((name) => name.endsWith('.part'))) return;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    };
  }
  const done = new Promise((resolve, reject) => {
    let guid = null;
    const onBegin = (event) => { guid = event.guid; };
    const onProgress = (event) => {
      if (event.guid !== guid || event.state === 'inProgress') return;
      downloads.off('Browser.downloadWillBegin', onBegin);
      downloads.off('Browser.downloadProgress', onProgress);
      if (event.state === 'completed') resolve(event);
      else reject(new Error(`the download was ${event.state}`));
    };
    downloads.on('Browser.downloadWillBegin', onBegin);
    downloads.on('Browser.downloadProgress', onProgress);
  });
  return () => done;
}

// Clicks a save button; resolves to the file downloaded.
async function saveAndDownload(button) {
  const done = expectDownload();
  await command(() => page.click(button));
  await done();
  const names = fs.readdirSync(downloadFolder);
  assert.equal(names.length, 1, `one file downloaded, not ${names}`);
  return path.join(downloadFolder, names[0]);
}

// Clicks button and waits for its command's end: whether it started a
// download, as the page or the browser tells.
async function clickStartsDownload(button) {
  let began = false;
  const onBegin = () => { began = true; };
  if (downloads) downloads.on('Browser.downloadWillBegin', onBegin);
  try {
    await command(() => page.click(button));
  } finally {
    if (downloads) downloads.off('Browser.downloadWillBegin', onBegin);
  }
  return began || fs.readdirSync(downloadFolder).length > 0 ||
    (await page.evaluate(() => window.downloadsStarted.length)) > 0;
}

const state = () => page.evaluate(() => ({
  caption: document.title,
  status: document.getElementById('status').textContent,
  notice: document.getElementById('notice').textContent,
  saveEnabled: !document.getElementById('save').disabled,
  workbookEnabled: !document.getElementById('save-workbook').disabled,
  rows: Array.from(document.querySelectorAll('#rows tr:not(.spacer)'),
                   (row) => Array.from(row.cells, (cell) => cell.textContent).join(',')),
  error: document.getElementById('error-box').open
    ? `${document.getElementById('error-title').textContent}: ` +
      document.getElementById('error-text').textContent
    : null,
}));

async function closeErrorBox() {
  await page.click('#error-box .close');
  await page.waitForFunction(() => !document.getElementById('error-box').open);
}

describe('the page', () => {
  it('starts with the caption, its icon inside, Open HDF and Save off', async () => {
    const shown = await state();
    assert.equal(shown.caption, 'Tablora 1.0');
    const icon = await page.evaluate(() => document.querySelector('link[rel="icon"]').href);
    assert.match(icon, /^data:image\/png;base64,iVBORw0KGgo/);
    assert.equal(shown.saveEnabled, false);
    assert.equal(shown.workbookEnabled, false);
    assert.equal(shown.error, null);
  });

  for (const table of kTables) {
    it(`saves the table of ${table.file}, chosen, as its CSV byte for byte`, async () => {
      await chooseFile(sample(table.file));
      const expected = readSample(table.csv);
      const shown = await state();
      assert.equal(shown.error, null);
      const lines = expected.toString('latin1').split('\r\n').slice(0, -1);
      assert.equal(shown.status, `${table.file}: ${lines.length - 1} rows`);
      assert.equal(shown.saveEnabled, true);
      assert.equal(shown.workbookEnabled, true);
      // The first rows are the CSV's lines, header included.
      assert.deepEqual(shown.rows, lines);
      const saved = await saveAndDownload('#save');
      assert.equal(path.basename(saved), table.file.replace(/\.[^.]*$/, '.csv'));
      assert.ok(fs.readFileSync(saved).equals(expected), `${saved} differs from ${table.csv}`);
    });
  }

  it('opens a dropped file and saves its table', async () => {
    await drop([{ name: 'dropped.idd', bytes: readSample('providers.idd') }]);
    const shown = await state();
    assert.equal(shown.error, null);
    assert.equal(shown.status, 'dropped.idd: 4 rows');
    assert.equal(shown.saveEnabled, true);
    const saved = await saveAndDownload('#save');
    assert.ok(fs.readFileSync(saved).equals(readSample('providers.csv')));
  });

  it('saves a workbook that openpyxl reads back as the CSV', async () => {
    await chooseFile(sample('table-second.hdf'));
    const saved = await saveAndDownload('#save-workbook');
    assert.equal(path.basename(saved), 'table-second.xlsx');
    execFileSync(env('TABLORA_PYTHON'), [env('TABLORA_WORKBOOK'), saved, sample('table-second.csv')],
                 { stdio: 'inherit' });
  });

  it('keeps Save off for a file without a table', async () => {
    await chooseFile(sample('no-table.hdf'));
    const shown = await state();
    assert.equal(shown.error, null);
    assert.equal(shown.status, 'no-table.hdf holds no provider table.');
    assert.equal(shown.saveEnabled, false);
    assert.deepEqual(shown.rows, []);
  });

  it('reports each damaged file as the window does, and turns Save off', async () => {
    for (const damaged of kDamaged) {
      await chooseFile(sample('providers.idd'));
      assert.equal((await state()).saveEnabled, true);
      const file = path.join(work, damaged.name);
      fs.writeFileSync(file, damaged.bytes());
      await chooseFile(file);
      const shown = await state();
      assert.equal(shown.error, `tablora: ${damaged.text}`);
      assert.equal(shown.saveEnabled, false, damaged.name);
      assert.equal(shown.workbookEnabled, false, damaged.name);
      assert.deepEqual(shown.rows, [], damaged.name);
      await closeErrorBox();
      // Once the box is closed, the status line still says what failed.
      assert.equal((await state()).status, damaged.text);
    }
  });

  it('shows one error box at a time, the next once the first is closed', async () => {
    // A damaged file dropped while the box of another shows: its box waits.
    const [first, second] = [kDamaged[0], kDamaged[3]];
    await drop([{ name: first.name, bytes: first.bytes() }]);
    assert.equal((await state()).error, `tablora: ${first.text}`);
    await drop([{ name: second.name, bytes: second.bytes() }]);
    assert.equal((await state()).error, `tablora: ${first.text}`);
    await page.click('#error-box .close');
    await page.waitForFunction((text) => document.getElementById('error-box').open &&
      document.getElementById('error-text').textContent === text, {}, second.text);
    await closeErrorBox();
    const shown = await state();
    assert.equal(shown.error, null);
    assert.equal(shown.saveEnabled, false);
  });

  it('refuses a drop of two files or of a .csv, and keeps the table read', async () => {
    await chooseFile(sample('providers.idd'));
    const drops = [
      [{ name: 'a.hdf', bytes: readSample('table-second.hdf') },
       { name: 'b.hdf', bytes: readSample('two-tables.hdf') }],
      [{ name: 'table.csv', bytes: readSample('table-second.hdf') }],
    ];
    for (const files of drops) {
      await drop(files);
      const shown = await state();
      assert.equal(shown.error, null);
      assert.match(shown.notice, /^Not opened: drop one \.hdf or \.idd file\./);
      assert.equal(shown.status, 'providers.idd: 4 rows');
      assert.equal(shown.saveEnabled, true);
    }
    const saved = await saveAndDownload('#save');
    assert.ok(fs.readFileSync(saved).equals(readSample('providers.csv')));
  });

  it('is used with the keyboard alone', async () => {
    // Tab reaches Open HDF, Enter opens its dialog (answered here without
    // it: headless Chromium has no dialog to show); the error box takes the
    // focus, Escape closes it and the focus goes back to Open HDF.
    const focused = () => page.evaluate(() => document.activeElement.id);
    for (let tabs = 0; tabs < 5 && (await focused()) !== 'open'; ++tabs) {
      await page.keyboard.press('Tab');
    }
    assert.equal(await focused(), 'open');
    const file = path.join(work, 'keyboard.hdf');
    fs.writeFileSync(file, kDamaged[3].bytes());
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.fileDialogs), [true]);
    await command(async () => (await page.$('#chooser')).uploadFile(file));
    assert.equal((await state()).error, 'tablora: Cannot read "keyboard.hdf": ' +
                 'the file is neither an HDF nor an IDD file.');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('error-box').open);
    assert.equal(await focused(), 'open');
  });

  it('shows the About text of the window', async () => {
    await page.click('#about');
    const about = await page.evaluate(() => ({
      open: document.getElementById('about-box').open,
      title: document.getElementById('about-title').textContent,
      text: document.getElementById('about-text').textContent,
    }));
    assert.equal(about.open, true);
    assert.equal(about.title, 'Information');
    assert.match(about.text, /^Tablora 1\.0 - \[11\/05\/2003\]\n\nMade by the Tablora developers\. Files are read through HDFlib\.\n\nREADME/);
  });

  it('works from a static server as from the file', async () => {
    await page.close();
    await openPage(serverUrl);
    await chooseFile(sample('two-tables.hdf'));
    const saved = await saveAndDownload('#save');
    assert.ok(fs.readFileSync(saved).equals(readSample('two-tables.csv')));
  });

  it('writes a file larger than a browser downloads through its save dialog', async () => {
    // The save dialog answered with a file of the page's own storage, which
    // Chromium writes as it writes the file a user chooses. The first time,
    // the browser refuses it, as it does when a long save has outlasted the
    // user's click: the page offers a button to click for it.
    await page.close();
    await openPage(serverUrl, () => {
      window.tabloraDownloadLimit = 100;
      window.pickerCalls = 0;
      window.showSaveFilePicker = async (options) => {
        if (++window.pickerCalls === 1) {
          throw new DOMException('Must be handling a user gesture to show a file picker.',
                                 'SecurityError');
        }
        window.pickerOptions = options;
        const folder = await navigator.storage.getDirectory();
        return folder.getFileHandle(options.suggestedName, { create: true });
      };
    });
    await chooseFile(sample('table-second.hdf'));
    let began = await clickStartsDownload('#save');
    assert.match((await state()).notice, /^table-second\.csv \(.*\) is ready\. Choose where/);
    began = (await clickStartsDownload('#save-ready')) || began;
    const written = await page.evaluate(async () => {
      const folder = await navigator.storage.getDirectory();
      const file = await (await folder.getFileHandle('table-second.csv')).getFile();
      const bytes = new Uint8Array(await file.arrayBuffer());
      return { options: window.pickerOptions, text: String.fromCharCode(...bytes) };
    });
    assert.equal(began, false);
    assert.equal(written.options.suggestedName, 'table-second.csv');
    assert.match((await state()).notice, /^Saved table-second\.csv: /);
    assert.ok(Buffer.from(written.text, 'latin1').equals(readSample('table-second.csv')));
    assert.equal((await state()).error, null);
  });

  it('refuses a file larger than a browser downloads, without a download', async () => {
    // A browser without a save dialog of its own, and a limit that the
    // sample's CSV passes.
    await page.close();
    await openPage(undefined, () => {
      delete window.showSaveFilePicker;
      window.tabloraDownloadLimit = 100;
    });
    await chooseFile(sample('providers.idd'));
    const began = await clickStartsDownload('#save');
    const shown = await state();
    const size = readSample('providers.csv').length;
    assert.equal(shown.error, `tablora: The file would be ${size} bytes (0.0 MiB), more than this ` +
      'browser can save from a page (100 bytes (0.0 MiB)). Nothing was saved. Save the table with ' +
      'the command-line exporter, tablora-export, which comes with Tablora ' +
      '(tablora-export FILE OUTPUT.csv).');
    assert.equal(began, false);
    assert.deepEqual(fs.readdirSync(downloadFolder), []);
    assert.equal(shown.saveEnabled, true);
  });
});

describe('the page against hostile drops and names', () => {
  it('refuses a drop of thousands of files with long names, and goes on working', async () => {
    // More than the WebAssembly's stack holds, joined: 6,000 names of 1,000
    // characters, and two of 3 MB. (Chromium takes a quadratic time to make
    // a drag of many files: tens of thousands would take minutes.)
    for (const names of [Array.from({ length: 6000 }, (_, i) => `${i}`.padEnd(996, 'n') + '.hdf'),
                         ['a', 'b'].map((start) => start.padEnd(3e6, 'n') + '.hdf')]) {
      await dropNamed(names);
      const shown = await state();
      assert.equal(shown.error, null);
      assert.match(shown.notice, /^Not opened: drop one \.hdf or \.idd file\./);
    }
    await chooseFile(sample('providers.idd'));
    assert.equal((await state()).status, 'providers.idd: 4 rows');
    const saved = await saveAndDownload('#save');
    assert.ok(fs.readFileSync(saved).equals(readSample('providers.csv')));
  });

  it('opens a file with a name of any length, and downloads it under a name every system takes',
     async () => {
       // 300 bytes of UTF-8: a name beside which the browser's partial
       // download no longer fits in 255 bytes. Then one of 100,000 bytes.
       for (const name of ['é'.repeat(148) + '.idd', 'n'.repeat(100000) + '.idd']) {
         await dropNamed([name], readSample('providers.idd'));
         const shown = await state();
         assert.equal(shown.error, null);
         assert.equal(shown.status, `${name}: 4 rows`);
         const saved = await saveAndDownload('#save');
         const savedName = path.basename(saved);
         assert.ok(Buffer.byteLength(savedName) <= 128, savedName);
         assert.ok(savedName.startsWith(name.slice(0, 20)), savedName);
         assert.match(savedName, /\.csv$/);
         assert.ok(fs.readFileSync(saved).equals(readSample('providers.csv')));
         // A page is never told that the file was kept: the notice says what
         // the browser was given, not that it was saved.
         const notice = (await state()).notice;
         assert.ok(notice.startsWith(`Given to the browser to save as ${savedName}: `), notice);
         fs.rmSync(saved);
       }
     });

  it('keeps a name\'s direction marks from turning the page\'s words around', async () => {
    // Shown in the status line, the name is isolated; quoted in the window's
    // texts (the error box, the status after an error), its marks are
    // escaped.
    const name = 'a\u202Eb\u2067.idd';
    await dropNamed([name], readSample('providers.idd'));
    const isolated = await page.evaluate(() => Array.from(
      document.querySelectorAll('#status bdi'), (element) => element.textContent));
    assert.deepEqual(isolated, [name]);
    assert.equal((await state()).status, `${name}: 4 rows`);

    const damaged = 'x\u202Etxt.hdf';
    await dropNamed([damaged], kDamaged[3].bytes());
    const reason = 'Cannot read "x\\u202Etxt.hdf": the file is neither an HDF nor an IDD file.';
    assert.equal((await state()).error, `tablora: ${reason}`);
    await closeErrorBox();
    assert.equal((await state()).status, reason);
  });

  it('refuses a drop while a save runs, with a notice, and ends the save', async () => {
    // The save waits in the browser's save dialog (a table larger than it
    // downloads) while a file is dropped.
    await page.close();
    await openPage(serverUrl, () => {
      window.tabloraDownloadLimit = 100;
      window.showSaveFilePicker = () => new Promise((resolve, reject) => {
        window.cancelPicker = () => reject(new DOMException('The user aborted a request.',
                                                            'AbortError'));
      });
    });
    await chooseFile(sample('table-second.hdf'));
    const done = await page.evaluate(() => Number(document.documentElement.dataset.done));
    await page.click('#save');
    await page.waitForFunction(() => typeof window.cancelPicker === 'function');
    await drop([{ name: 'dropped.idd', bytes: readSample('providers.idd') }]);
    let shown = await state();
    assert.match(shown.notice, /^Not opened: Tablora is still busy with the last command\./);
    assert.equal(shown.status, 'table-second.hdf: 3 rows');
    await command(() => page.evaluate(() => window.cancelPicker()));
    shown = await state();
    assert.equal(shown.notice, 'Not saved.');
    assert.equal(shown.status, 'table-second.hdf: 3 rows');
    assert.ok(await page.evaluate((n) => Number(document.documentElement.dataset.done) > n + 1,
                                  done));
    // The page goes on: the drop, again, is taken.
    await drop([{ name: 'dropped.idd', bytes: readSample('providers.idd') }]);
    assert.equal((await state()).status, 'dropped.idd: 4 rows');
  });

  it('takes a file the browser cannot read through the window\'s open command', async () => {
    // A folder dropped, or a file gone since: the browser's read fails.
    await page.close();
    await openPage(undefined, () => {
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function () {
        return window.unreadable
          ? Promise.reject(new DOMException('The file could not be read.', 'NotReadableError'))
          : read.call(this);
      };
    });
    await chooseFile(sample('providers.idd'));
    assert.equal((await state()).saveEnabled, true);
    await page.evaluate(() => { window.unreadable = true; });
    await dropNamed(['gone "\u202E".hdf'], readSample('providers.idd'));
    const reason = 'Cannot read "gone \\"\\u202E\\".hdf": cannot open the file: the browser could ' +
      'not read it (NotReadableError)';
    let shown = await state();
    assert.equal(shown.error, `tablora: ${reason}`);
    assert.equal(shown.saveEnabled, false);
    assert.equal(shown.workbookEnabled, false);
    assert.deepEqual(shown.rows, []);
    await closeErrorBox();
    shown = await state();
    assert.equal(shown.status, reason);
  });
});

describe('the page where it cannot start', () => {
  it('says that it needs JavaScript, and offers nothing', {
    skip: firefox && 'WebDriver BiDi cannot turn a page\'s scripts off',
  }, async () => {
    await page.close();
    await openPage(undefined, null, { started: false, javaScript: false });
    const shown = await page.evaluate(() => {
      const visible = (element) => element.getClientRects().length > 0;
      return {
        text: document.body.innerText,
        buttons: Array.from(document.querySelectorAll('button')).filter(visible).length,
      };
    });
    assert.match(shown.text, /Tablora needs JavaScript, which is turned off for this page/);
    assert.doesNotMatch(shown.text, /Loading/);
    assert.equal(shown.buttons, 0);
    await page.close();
    await openPage();
  });

  it('says why without WebAssembly, and offers nothing that cannot work', async () => {
    await page.close();
    await openPage(undefined, () => { delete window.WebAssembly; }, { started: false });
    await page.waitForFunction(() => /cannot start/.test(
      document.getElementById('status').textContent));
    const shown = await page.evaluate(() => ({
      status: document.getElementById('status').textContent,
      enabled: Array.from(document.querySelectorAll('button'))
        .filter((button) => !button.disabled && button.getClientRects().length > 0)
        .map((button) => button.id),
    }));
    assert.match(shown.status, /^Tablora cannot start in this browser: its WebAssembly did not run/);
    assert.deepEqual(shown.enabled, []);
    // The browser's own report of the stop is all that it reported.
    assert.ok(problems.length > 0 &&
              problems.every((problem) => /WebAssembly|wasm|Aborted/.test(problem)),
              problems.join('\n'));
    problems.length = 0;
    await page.close();
    await openPage();
  });
});

describe('the page on small screens, zoomed, and by keyboard', () => {
  // The viewports in CSS pixels: a narrow phone, a phone, a desktop, and
  // the desktop at 200 %.
  const kViewports = [
    { width: 320, height: 640 }, { width: 390, height: 844 }, { width: 1280, height: 800 },
    { width: 640, height: 400 },
  ];
  it('never scrolls the page sideways, and shows the first rows on the first screen', async () => {
    for (const viewport of kViewports) {
      await page.setViewport(viewport);
      await chooseFile(sample('two-tables.hdf'));
      const layout = await page.evaluate(() => {
        const root = document.documentElement;
        const firstRow = document.querySelector('#rows tbody tr');
        const rows = document.querySelector('.rows');
        return {
          sideways: root.scrollWidth - root.clientWidth,
          firstRowBottom: firstRow.getBoundingClientRect().bottom,
          rowsBottom: rows.getBoundingClientRect().bottom,
          pageScrolls: root.scrollHeight > root.clientHeight,
        };
      });
      const where = `at ${viewport.width}x${viewport.height}`;
      assert.equal(layout.sideways, 0, where);
      assert.ok(layout.firstRowBottom <= viewport.height, `${where}: ${layout.firstRowBottom}`);
      // One scroll area: the table's box, inside the window.
      assert.equal(layout.pageScrolls, false, where);
      assert.ok(layout.rowsBottom <= viewport.height, where);
    }
  });

  it('offers its drop zone only where files can be dragged', {
    skip: firefox && 'WebDriver BiDi makes no touch screen of Firefox\'s',
  }, async () => {
    const dropZoneShown = () => page.evaluate(
      () => document.getElementById('drop').getClientRects().length > 0);
    assert.equal(await dropZoneShown(), true);
    // A phone: a touch screen alone.
    // (puppeteer reloads the page for a touch screen: it is waited for.)
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await page.waitForSelector('html[data-done="0"]');
    assert.equal(await dropZoneShown(), false);
    // Open HDF does what it did.
    await chooseFile(sample('providers.idd'));
    assert.equal((await state()).status, 'providers.idd: 4 rows');
  });

  it('opens with Ctrl+O or the drop zone, and saves with Ctrl+S', async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('o');
    await page.keyboard.up('Control');
    await page.click('#drop');
    assert.deepEqual(await page.evaluate(() => window.fileDialogs), [true, true]);
    await chooseFile(sample('providers.idd'));
    const done = expectDownload();
    await command(async () => {
      await page.keyboard.down('Control');
      await page.keyboard.press('s');
      await page.keyboard.up('Control');
    });
    await done();
    assert.deepEqual(await page.evaluate(() => window.downloadsStarted), ['providers.csv']);
  });

  it('names each region once', async () => {
    await chooseFile(sample('providers.idd'));
    const names = await page.evaluate(() => Array.from(
      document.querySelectorAll('[role="region"], section[aria-label], section[aria-labelledby]'),
      (region) => region.getAttribute('aria-label') ||
        document.getElementById(region.getAttribute('aria-labelledby')).textContent));
    assert.deepEqual(names, Array.from(new Set(names)));
    assert.ok(names.length > 0);
  });
});

describe('the page\'s view of the whole table', () => {
  it('reaches every row, draws only those on screen, and shows what the CSV holds', async () => {
    // More rows than a browser's box is tall at their height: the view
    // scrolls in proportion.
    const count = 300000;
    const { bytes, lines } = largeTable(count);
    const file = path.join(work, 'large.idd');
    fs.writeFileSync(file, bytes);
    await chooseFile(file);
    let shown = await state();
    assert.equal(shown.error, null);
    assert.equal(shown.status, 'large.idd: 300,000 rows');
    assert.ok(shown.rows.length < 200, `${shown.rows.length} rows drawn`);
    assert.deepEqual(shown.rows.slice(0, 3), lines.slice(0, 3));

    // The row on top of the view, by its number or its label.
    const topRow = () => page.evaluate(() => {
      const box = document.querySelector('.rows').getBoundingClientRect();
      const head = document.querySelector('#rows thead th').getBoundingClientRect();
      const row = Array.from(document.querySelectorAll('#rows tbody tr:not(.spacer)'))
        .find((tr) => tr.getBoundingClientRect().bottom > Math.max(box.top, head.bottom) + 2);
      return row && Array.from(row.cells, (cell) => cell.textContent).join(',');
    });
    const goTo = async (text) => {
      await page.evaluate(() => { document.getElementById('go-to').value = ''; });
      await page.type('#go-to', text);
      await page.keyboard.press('Enter');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    };
    for (const [text, index] of [['150000', 149999], ['Pr1', 0], ['pr493e0', count - 1],
                                 ['3000', 2999], ['PrBB8', 2999], ['1', 0]]) {
      await goTo(text);
      const notice = (await state()).notice;
      assert.match(notice, /^Row /, text);
      const marked = await page.evaluate(() => Array.from(
        document.querySelector('#rows tr.target').cells, (cell) => cell.textContent).join(','));
      assert.equal(marked, lines[index + 1], text);
      if (index + 1 < count - 20) assert.equal(await topRow(), lines[index + 1], text);
    }
    await goTo('300001');
    assert.equal((await state()).notice,
                 'No row 300001: give a number from 1 to 300,000 or a label from Pr01 to Pr493E0.');

    // Scrolled to the end, the last row shows; in the middle, rows in order.
    await page.evaluate(() => {
      const box = document.querySelector('.rows');
      box.scrollTop = box.scrollHeight;
    });
    await page.waitForFunction((last) => Array.from(
      document.querySelectorAll('#rows tbody tr:not(.spacer)'),
      (row) => row.cells[0].textContent).includes(last), {}, lines[count].split(',')[0]);
    shown = await state();
    assert.equal(shown.rows[shown.rows.length - 1], lines[count]);
    await page.evaluate(() => {
      const box = document.querySelector('.rows');
      box.scrollTop = box.scrollHeight / 2;
    });
    await page.waitForFunction(() => !document.querySelector('#rows tbody tr:not(.spacer) th')
      .textContent.startsWith('Pr49'));
    // (The header first, then the rows drawn.)
    const drawn = (await state()).rows.slice(1);
    const at = lines.indexOf(drawn[0]);
    assert.ok(at > 1000 && at < count - 1000, `${at}`);
    assert.deepEqual(drawn, lines.slice(at, at + drawn.length));

    // The header and the row labels stay in sight.
    const sticky = await page.evaluate(() => [
      getComputedStyle(document.querySelector('#rows thead th')).position,
      getComputedStyle(document.querySelector('#rows tbody th')).position]);
    assert.deepEqual(sticky, ['sticky', 'sticky']);

    const saved = await saveAndDownload('#save');
    assert.ok(fs.readFileSync(saved).equals(Buffer.from(lines.join('\r\n') + '\r\n', 'latin1')));
  });
});

describe('the page\'s accessibility', () => {
  // axe-core's rules, run in the page in each state it shows; Chromium
  // also in dark colours.
  it('breaks none of axe-core\'s rules, in every state', async () => {
    const axe = fs.readFileSync(path.join(env('TABLORA_MODULES'), 'axe-core', 'axe.min.js'), 'utf8');
    const violations = async (where) => {
      await page.evaluate(axe);
      const result = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] }));
      return result.violations.map((violation) => `${where}: ${violation.id} at ` +
        violation.nodes.map((node) => node.target.join(' ')).join(', '));
    };
    const found = [];
    for (const scheme of firefox ? ['light'] : ['light', 'dark']) {
      await page.close();
      await openPage();
      if (scheme === 'dark') {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      }
      found.push(...await violations(`${scheme}, at start`));
      await chooseFile(sample('two-tables.hdf'));
      found.push(...await violations(`${scheme}, a table shown`));
      await page.type('#go-to', '2');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('notice').textContent === 'Row 2, Pr02.');
      found.push(...await violations(`${scheme}, a row gone to`));
      const file = path.join(work, 'bad.hdf');
      fs.writeFileSync(file, kDamaged[3].bytes());
      await chooseFile(file);
      found.push(...await violations(`${scheme}, the error box`));
      await closeErrorBox();
      found.push(...await violations(`${scheme}, after an error`));
      await page.click('#about');
      found.push(...await violations(`${scheme}, the About box`));
      await page.click('#about-box .close');
    }
    assert.deepEqual(found, []);
  });
});

describe('the page served from a web server', () => {
  it('can be installed, and opens offline from its service worker', async () => {
    await page.close();
    await openPage(serverUrl);
    await page.waitForFunction(async () => (await navigator.serviceWorker.ready).active !== null);
    // (The page itself may fetch nothing, its manifest neither.)
    const link = await page.evaluate(() => document.querySelector('link[rel="manifest"]').href);
    assert.equal(new URL(link).pathname, '/tablora.webmanifest');
    const manifest = JSON.parse(fs.readFileSync(path.join(path.dirname(pagePath),
                                                          'tablora.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Tablora 1.0');
    assert.deepEqual(manifest.file_handlers[0].accept, { 'application/octet-stream': ['.hdf', '.idd'] });
    if (!firefox) {
      // Chromium's own word on whether it would install the page.
      const session = await page.createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const { errors } = await session.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
    }
    serverDown = true;
    try {
      const response = await page.reload();
      await page.waitForSelector('html[data-done="0"]');
      assert.equal(response.status(), 200);
      assert.equal((await state()).caption, 'Tablora 1.0');
      await chooseFile(sample('two-tables.hdf'));
      const saved = await saveAndDownload('#save');
      assert.ok(fs.readFileSync(saved).equals(readSample('two-tables.csv')));
    } finally {
      serverDown = false;
    }
  });

  it('offers no manifest when opened from its file', async () => {
    // (afterEach checks that it asked for nothing beside it.)
    assert.equal(await page.evaluate(() => document.querySelector('link[rel="manifest"]')), null);
  });
});
