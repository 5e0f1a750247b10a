// The page's form: it draws what the window's logic (page.cpp) says and
// routes the user's commands to it. The rules are the logic's; this script
// only shows, reads the user's files into the page and offers what a save
// committed.
'use strict';

var tablora = (function () {
  // The largest file that a page downloads reliably in one piece. Chromium
  // holds a download's Blob in memory, up to about 500 MiB: beside the
  // page's own memory, a CSV of 499 MB (476 MiB) was downloaded whole, one
  // of 536 MB (511 MiB) or more was cancelled without a word (bench/
  // page.sh's machine, Chromium 156). With room for another Blob alive,
  // the page downloads up to 400 MiB; above it, it writes through the
  // browser's save dialog where there is one (showSaveFilePicker), or
  // refuses. (Its tests set a lower limit in tabloraDownloadLimit before
  // the page starts.)
  const kDownloadLimit = window.tabloraDownloadLimit || 400 * 1024 * 1024;
  // Where the README is, for the About box.
  const kReadme = 'README.md in Tablora\'s package (/usr/share/doc/tablora on Debian; ' +
    'README.txt beside this page on Windows)';

  const $ = (id) => document.getElementById(id);
  const openButton = $('open');
  const chooser = $('chooser');
  const saveButton = $('save');
  const workbookButton = $('save-workbook');
  const status = $('status');
  const notice = $('notice');

  let ready = false;
  let busy = false;
  let fileName = '';       // the name of the file read last
  let rowsShown = null;    // the table's rows, when it has one
  let errorShown = false;  // the last command reported an error
  let folderCount = 0;

  // Thousands by commas, as en-US writes them, without the browser's
  // locale tables: loading them at the first number took it tens of
  // milliseconds, most of the time that showing a table read takes.
  const formatNumber = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const formatSize = (bytes) =>
    formatNumber(bytes) + ' bytes (' + (bytes / (1024 * 1024)).toFixed(1) + ' MiB)';

  function setNotice(text) { notice.textContent = text; }

  // Each command that ends counts on the page's root, data-done, so that
  // whoever drives the page (its tests) knows when one has.
  let commandsDone = 0;
  function commandDone() { document.documentElement.dataset.done = String(++commandsDone); }

  // Waits until the browser has drawn what was just changed.
  function drawn() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // Shows a modal box; focus goes back where it was when it closes.
  const focusBefore = new Map();
  function showBox(box) {
    focusBefore.set(box, document.activeElement);
    box.showModal();
    box.querySelector('.close').focus();
  }
  for (const box of document.querySelectorAll('dialog')) {
    box.querySelector('.close').addEventListener('click', () => box.close());
    box.addEventListener('close', () => {
      const before = focusBefore.get(box);
      if (before && before.focus) before.focus();
    });
  }

  // The error boxes are the logic's, one at a time (page.cpp): it shows
  // what it was told once the call that told it has returned, and the next
  // once the box that shows is closed.
  function reportError(text) { ccall('PageReport', null, ['string'], [text]); }
  function postErrorReport() {
    errorShown = true;
    queueMicrotask(() => Module._PageShowErrorReports());
  }
  function showErrorBox(title, text) {
    $('error-title').textContent = title;
    $('error-text').textContent = text;
    showBox($('error-box'));
  }
  $('error-box').addEventListener('close', () => Module._PageErrorBoxClosed());

  function setSaveEnabled(enabled) {
    saveButton.disabled = !enabled;
    workbookButton.disabled = !enabled;
  }

  // The table's first rows, from the CSV's first lines (header included);
  // rows 0 and no lines: no table.
  function showTable(rows, firstLines) {
    const section = $('table');
    const table = $('rows');
    table.replaceChildren();
    if (firstLines === null) {
      rowsShown = null;
      section.hidden = true;
      return;
    }
    rowsShown = rows;
    const lines = firstLines.split('\r\n').filter((line) => line !== '');
    const caption = table.createCaption();
    const shown = lines.length - 1;
    caption.textContent = shown < rows
      ? 'The first ' + formatNumber(shown) + ' of ' + formatNumber(rows) + ' rows'
      : (rows === 1 ? 'The one row' : 'All ' + formatNumber(rows) + ' rows');
    const head = table.createTHead().insertRow();
    for (const field of lines[0].split(',')) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = field;
      head.appendChild(cell);
    }
    const body = table.createTBody();
    for (const line of lines.slice(1)) {
      const row = body.insertRow();
      line.split(',').forEach((field, index) => {
        const cell = index === 0 ? document.createElement('th') : row.insertCell();
        if (index === 0) {
          cell.scope = 'row';
          row.appendChild(cell);
        }
        cell.textContent = field;
      });
    }
    section.hidden = false;
  }

  // The logic's beep: the table found is said, and the status flashes.
  function tableFound() {
    status.classList.remove('found');
    void status.offsetWidth;  // restarts the animation
    status.classList.add('found');
  }

  function showRead() {
    if (errorShown) {
      status.textContent = '';
    } else if (rowsShown !== null) {
      status.textContent = fileName + ': ' + formatNumber(rowsShown) +
        (rowsShown === 1 ? ' row' : ' rows');
    } else {
      status.textContent = fileName + ' holds no provider table.';
    }
  }

  // Puts the file into the page's own file system, in a folder of its own,
  // runs the command there by the file's name, and removes it again: HDFlib
  // keeps what it read.
  async function runOnFile(file, command) {
    if (busy) return;
    busy = true;
    setNotice('');
    Module._PageReleaseSaved();
    status.textContent = 'Reading ' + file.name + '…';
    try {
      let bytes;
      try {
        const limit = Module._PageReadLimit();
        const part = file.size > limit ? file.slice(0, limit) : file;
        bytes = new Uint8Array(await part.arrayBuffer());
      } catch (error) {
        errorShown = false;
        reportError('Cannot read "' + file.name + '": the browser could not read it (' +
                    error.name + ').');
        showRead();
        return;
      }
      await drawn();
      const folder = '/files/' + (++folderCount);
      FS.mkdir(folder);
      FS.chdir(folder);
      try {
        FS.writeFile(file.name, bytes, { canOwn: true });
        bytes = null;
        errorShown = false;
        fileName = file.name;
        command(file.name);
      } finally {
        try { FS.unlink(folder + '/' + file.name); } catch (e) { /* never written */ }
        FS.chdir('/');
        FS.rmdir(folder);
      }
      showRead();
    } finally {
      busy = false;
      commandDone();
    }
  }

  function ccallText(name, argument) {
    return argument === undefined
      ? UTF8ToString(Module['_' + name]())
      : UTF8ToString(ccall(name, 'number', ['string'], [argument]));
  }

  // The content that the last save committed, as one Blob; the page lets
  // go of its own copy.
  function savedBlob(type) {
    const parts = [];
    const count = Module._PageSavedPieces();
    for (let i = 0; i < count; ++i) {
      const start = Module._PageSavedPiece(i);
      parts.push(HEAPU8.subarray(start, start + Module._PageSavedPieceSize(i)));
    }
    const blob = new Blob(parts, { type: type });
    Module._PageReleaseSaved();
    return blob;
  }

  // The URL of the last download's Blob, which keeps its memory until it
  // is revoked: once the browser has taken the file, or at the next one.
  let lastUrl = null;
  function download(blob, name) {
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    const url = URL.createObjectURL(blob);
    lastUrl = url;
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => {
      URL.revokeObjectURL(url);
      if (lastUrl === url) lastUrl = null;
    }, 60000);
  }

  // Writes the content through the browser's save dialog, piece by piece.
  // The file is put in place only when it is closed whole. False when the
  // browser shows the dialog only on a click of the user's own: a long
  // save outlasts the click that started it.
  async function writeThroughDialog(name, type, extension, size) {
    let handle;
    try {
      handle = await window.showSaveFilePicker({
        suggestedName: name,
        types: [{ description: extension.toUpperCase() + ' file',
                  accept: { [type]: ['.' + extension] } }],
        excludeAcceptAllOption: true,
      });
    } catch (error) {
      if (error.name === 'SecurityError' || error.name === 'NotAllowedError') return false;
      if (error.name !== 'AbortError') throw error;
      setNotice('Not saved.');
      return true;
    }
    const writable = await handle.createWritable();
    try {
      const count = Module._PageSavedPieces();
      for (let i = 0; i < count; ++i) {
        const start = Module._PageSavedPiece(i);
        await writable.write(HEAPU8.slice(start, start + Module._PageSavedPieceSize(i)));
      }
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
    setNotice('Saved ' + handle.name + ': ' + formatSize(size) + '.');
    return true;
  }

  // Offers the content kept with a button of its own, whose click lets the
  // browser show its save dialog; another file or save lets it go.
  function offerByClick(name, type, extension, size) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'save-ready';
    button.textContent = 'Choose where to save ' + name;
    setNotice(name + ' (' + formatSize(size) + ') is ready. ');
    notice.appendChild(button);
    button.focus();
    button.addEventListener('click', async () => {
      if (busy) return;
      busy = true;
      try {
        if (!(await writeThroughDialog(name, type, extension, size))) return;
      } catch (error) {
        setNotice('');
        reportError('Cannot save "' + name + '": ' + (error.message || error.name) + '.');
      } finally {
        busy = false;
        commandDone();
      }
      Module._PageReleaseSaved();
    });
  }

  function tooLargeText(size) {
    return 'The file would be ' + formatSize(size) + ', more than this browser can save ' +
      'from a page (' + formatSize(kDownloadLimit) + '). Nothing was saved. Save the table ' +
      'with the command-line exporter, tablora-export, which comes with Tablora ' +
      '(tablora-export FILE OUTPUT.csv).';
  }

  // Runs a save command (its size, or -1), then offers what it committed.
  async function save(command, extension, type) {
    if (busy || !ready) return;
    busy = true;
    setNotice('');
    try {
      const base = fileName.replace(/\.[^.]*$/, '') || 'table';
      const name = base + '.' + extension;
      errorShown = false;
      const size = ccall(command, 'number', ['string'], [name]);
      if (size < 0) return;
      let kept = false;
      try {
        if (size <= kDownloadLimit) {
          download(savedBlob(type), name);
          setNotice('Saved ' + name + ': ' + formatSize(size) + ', in the browser\'s downloads.');
        } else if (typeof window.showSaveFilePicker === 'function') {
          kept = !(await writeThroughDialog(name, type, extension, size));
          if (kept) offerByClick(name, type, extension, size);
        } else {
          reportError(tooLargeText(size));
        }
      } catch (error) {
        reportError('Cannot save "' + name + '": ' + (error.message || error.name) + '.');
      } finally {
        if (!kept) Module._PageReleaseSaved();
      }
    } finally {
      busy = false;
      commandDone();
    }
  }

  openButton.addEventListener('click', () => {
    if (busy || !ready) return;
    chooser.value = '';
    chooser.click();
  });
  chooser.addEventListener('change', () => {
    const file = chooser.files[0];
    if (file) runOnFile(file, (name) => ccall('PageOpenClick', null, ['string'], [name]));
  });
  saveButton.addEventListener('click', () => save('PageSaveClick', 'csv', 'text/csv'));
  workbookButton.addEventListener('click', () => save('PageSaveWorkbook', 'xlsx',
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'));
  $('about').addEventListener('click', () => {
    if (!ready) return;
    $('about-title').textContent = ccallText('PageAboutTitle');
    $('about-text').textContent = ccallText('PageAboutText', kReadme);
    showBox($('about-box'));
  });

  // A file dropped anywhere on the page is a drop on the window; the
  // browser never opens it in place of the page.
  let dragDepth = 0;
  document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    if (++dragDepth === 1) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    if (!ready || busy || !event.dataTransfer) return;
    const files = Array.from(event.dataTransfer.files);
    const names = files.map((file) => file.name).join('/');
    if (files.length === 0 || !ccall('PageIsDroppable', 'number', ['string'], [names])) {
      setNotice('Not opened: drop one .hdf or .idd file.' +
                (rowsShown !== null ? ' The table of ' + fileName + ' stays.' : ''));
      commandDone();
      return;
    }
    runOnFile(files[0], (name) => ccall('PageDropFiles', 'number', ['string'], [name]));
  });

  function start() {
    const caption = ccallText('PageCaption');
    document.title = caption;
    $('caption').textContent = caption;
    FS.mkdir('/files');
    ready = true;
    openButton.disabled = false;
    status.textContent = 'Open an HDF or IDD file, or drop one here.';
    document.documentElement.dataset.done = '0';
  }

  return { setSaveEnabled, showTable, tableFound, postErrorReport, showErrorBox, start };
})();

if (runtimeInitialized) {
  tablora.start();
} else {
  Module.onRuntimeInitialized = tablora.start;
}
