// Times the page in the browser (tablora.html) in Debian's headless
// Chromium as a user drives it: from choosing FILE in Open HDF's dialog to
// the CSV downloaded whole, ROUNDS times, each in a fresh page (the
// browser's start is not counted). Checks each download's size against
// CSV and prints the seconds of each round, one a line. PAGE may be
// page_floor.html too, which is told the CSV's size (csvSize).
//
//   node page_bench.js PAGE FILE CSV MODULES WORK ROUNDS
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const [pagePath, file, csv, modules, work, rounds] = process.argv.slice(2);
const puppeteer = require(path.resolve(modules, 'puppeteer-core'));

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const expectedSize = fs.statSync(csv).size;
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic'],
  });
  const session = await browser.target().createCDPSession();
  try {
    for (let round = 1; round <= Number(rounds); ++round) {
      const folder = path.join(work, `round-${round}`);
      fs.mkdirSync(folder);
      await session.send('Browser.setDownloadBehavior',
                         { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
      const page = await browser.newPage();
      await page.evaluateOnNewDocument((size) => { window.csvSize = size; }, expectedSize);
      await page.goto(pathToFileURL(pagePath).href);
      await page.waitForSelector('html[data-done="0"]');
      const downloaded = new Promise((resolve, reject) => {
        let guid = null;
        session.on('Browser.downloadWillBegin', (event) => { guid = event.guid; });
        session.on('Browser.downloadProgress', (event) => {
          if (event.guid !== guid || event.state === 'inProgress') return;
          if (event.state === 'completed') resolve();
          else reject(new Error(`the download was ${event.state}`));
        });
      });
      const start = process.hrtime.bigint();
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
      await chooser.accept([file]);
      await page.waitForFunction(() => document.documentElement.dataset.done === '1',
                                 { timeout: 0 });
      await page.click('#save');
      await downloaded;
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      session.removeAllListeners('Browser.downloadWillBegin');
      session.removeAllListeners('Browser.downloadProgress');
      const names = fs.readdirSync(folder);
      const size = names.length === 1 ? fs.statSync(path.join(folder, names[0])).size : -1;
      if (size !== expectedSize) throw new Error(`round ${round} downloaded ${names}: ${size} bytes`);
      console.log(seconds.toFixed(3));
      await page.close();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`page_bench.js: ${error.message}`);
  process.exit(1);
});
