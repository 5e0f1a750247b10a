#!/usr/bin/env bash
# Takes docs/screenshot-page.png: the page in the browser (tablora.html),
# with examples/providers.idd open, in Debian's headless Chromium at a
# laptop's width, in light colours.
#
#   scripts/screenshot-page.sh
#
# Builds the wasm preset first; installs puppeteer-core (pinned in
# tests/web/package-lock.json) into build/wasm/tests/web/node.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target tablora_page >/dev/null
modules=build/wasm/tests/web/node
cmake -DNPM="$(command -v npm)" -DSOURCE=tests/web -DDEST="$modules" -P cmake/npm_ci.cmake >/dev/null
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
node - build/wasm/web/tablora.html examples/providers.idd docs/screenshot-page.png \
  "$modules/node_modules" "$profile" <<'SCRIPT'
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const [page, file, output, modules, profile] = process.argv.slice(2);
const puppeteer = require(path.join(path.resolve(modules), 'puppeteer-core'));
(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
  });
  const tab = await browser.newPage();
  await tab.setViewport({ width: 900, height: 560 });
  await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' },
                                 { name: 'prefers-reduced-motion', value: 'reduce' }]);
  await tab.goto(pathToFileURL(path.resolve(page)).href);
  await tab.waitForSelector('html[data-done="0"]');
  const [chooser] = await Promise.all([tab.waitForFileChooser(), tab.click('#open')]);
  await chooser.accept([path.resolve(file)]);
  await tab.waitForSelector('html[data-done="1"]');
  await tab.evaluate(() => document.activeElement.blur());
  await tab.screenshot({ path: output });
  await browser.close();
})().catch((error) => { console.error(error); process.exit(1); });
SCRIPT
echo "docs/screenshot-page.png"
