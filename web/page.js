// The page's form: it draws what the window's logic (page.cpp) says and
// routes the user's commands to it. The rules are the logic's; this script
// only shows, reads the user's files into the page and offers what a save
// committed.
'use strict';

var tablora = (function () {
  // The largest file that a page downloads reliably in one piece, as
  // measured in each browser. Chromium holds a download's Blob in memory,
  // up to about 500 MiB: beside the page's own memory, a CSV of 499 MB
  // (476 MiB) was downloaded whole, one of 536 MB (511 MiB) or more was
  // cancelled without a word (bench/page.sh's machine, Chromium 156). With
  // room for another Blob alive, the page downloads up to 400 MiB there;
  // above it, it writes through the browser's save dialog where there is
  // one (showSaveFilePicker), or refuses. Firefox (ESR 153) downloaded the
  // CSV of the largest table the page reads, 795 MiB, byte for byte: it
  // gets no limit. A browser that was not measured gets Chromium's. (The
  // tests set a lower limit in tabloraDownloadLimit before the page
  // starts.)
  const kMeasuredInFirefox = /\bFirefox\/\d/.test(navigator.userAgent);
  const kDownloadLimit = window.tabloraDownloadLimit ||
    (kMeasuredInFirefox ? Infinity : 400 * 1024 * 1024);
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
  const drop = $('drop');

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

  // Sets element's text from parts: strings, and names ({ name }) each
  // isolated in a <bdi>, so that a name's own direction never turns the
  // page's words around it. Always as text, never as markup.
  function setText(element, ...parts) {
    element.replaceChildren(...parts.map((part) => {
      if (typeof part === 'string') return part;
      const isolated = document.createElement('bdi');
      isolated.textContent = part.name;
      return isolated;
    }));
  }
  function setNotice(...parts) { setText(notice, ...parts); }

  // The WebAssembly stopped (a trap, no memory left): its state is lost, so
  // the page offers nothing more and says what to do.
  function stop(error) {
    ready = false;
    for (const button of document.querySelectorAll('button:not(.close)')) button.disabled = true;
    setText(status, 'Tablora stopped working (' + (error && error.message || error) +
            '). Reload the page to go on; what was not saved is lost.');
    setNotice('');
  }

  // Calls the page's function name with texts. Each goes on the heap,
  // never on the WebAssembly's stack, so that names of any length or
  // number pass: a text that finds no memory throws a RangeError, and the
  // page stays as it was.
  function callWithText(name, ...texts) {
    const pointers = [];
    try {
      for (const text of texts) {
        const size = lengthBytesUTF8(text) + 1;
        const pointer = Module._malloc(size);
        if (!pointer) {
          throw new RangeError('no memory left for a text of ' + formatNumber(size) + ' bytes');
        }
        pointers.push(pointer);
        stringToUTF8(text, pointer, size);
      }
      return Module['_' + name](...pointers);
    } finally {
      pointers.forEach((pointer) => Module._free(pointer));
    }
  }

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
  function reportError(text) { callWithText('PageReport', text); }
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

  // The table's view: every row can be scrolled to, and only the rows on
  // screen (and a few beside them) are drawn, from the logic's CSV lines,
  // between two spacers that give the box the whole table's height. A
  // table taller than a browser draws a box (some millions of pixels) gets
  // a box of kMostHeight, its scroll position taken in proportion.
  const rowsBox = document.querySelector('.rows');
  const table = $('rows');
  const kMostHeight = 4000000;
  const kRowsBeside = 8;
  let rowHeight = 0;
  let body = null;
  let drawnFrom = -1;
  let drawnCount = 0;
  let target = -1;  // the row gone to last, marked

  function spacer() {
    const row = document.createElement('tr');
    row.className = 'spacer';
    row.setAttribute('aria-hidden', 'true');
    const cell = row.insertCell();
    cell.colSpan = 9;
    return row;
  }

  // The row's cells from its CSV line: the label a row header, then the
  // words; aria-rowindex counts the header row as 1.
  function tableRow(line, index) {
    const row = document.createElement('tr');
    row.setAttribute('aria-rowindex', String(index + 2));
    if (index === target) row.className = 'target';
    line.split(',').forEach((field, column) => {
      const cell = document.createElement(column === 0 ? 'th' : 'td');
      if (column === 0) cell.scope = 'row';
      cell.textContent = field;
      row.appendChild(cell);
    });
    return row;
  }

  const boxHeight = () => Math.min(rowsShown * rowHeight, kMostHeight);
  const viewHeight = () => Math.max(rowHeight, rowsBox.clientHeight - table.tHead.offsetHeight);
  const rowsOnScreen = () => Math.ceil(viewHeight() / rowHeight) + 1;

  // The first row on screen for a scroll position, and back.
  function rowAt(scrollTop) {
    const height = boxHeight();
    if (height === rowsShown * rowHeight) return Math.floor(scrollTop / rowHeight);
    const share = scrollTop / Math.max(1, height - viewHeight());
    return Math.floor(Math.min(1, share) * Math.max(0, rowsShown - rowsOnScreen() + 1));
  }
  // (Inside the row, so that a position rounded to the pixel is still it.)
  function scrollTopOf(index) {
    const height = boxHeight();
    if (height === rowsShown * rowHeight) return Math.ceil(index * rowHeight);
    return (index + 0.5) / Math.max(1, rowsShown - rowsOnScreen() + 1) * (height - viewHeight());
  }

  function draw() {
    if (!body) return;
    const onScreen = rowAt(rowsBox.scrollTop);
    const from = Math.max(0, onScreen - kRowsBeside);
    const count = Math.min(rowsShown - from, rowsOnScreen() + 2 * kRowsBeside);
    if (from === drawnFrom && count === drawnCount) return;
    drawnFrom = from;
    drawnCount = count;
    const lines = UTF8ToString(Module._PageTableLines(from, count)).split('\r\n');
    const rows = lines.slice(0, count).map((line, i) => tableRow(line, from + i));
    const height = boxHeight();
    const above = height === rowsShown * rowHeight
      ? from * rowHeight : Math.max(0, rowsBox.scrollTop - (onScreen - from) * rowHeight);
    const top = spacer();
    const bottom = spacer();
    top.cells[0].style.height = above + 'px';
    bottom.cells[0].style.height = Math.max(0, height - above - count * rowHeight) + 'px';
    body.replaceChildren(top, ...rows, bottom);
  }
  let drawPending = false;
  rowsBox.addEventListener('scroll', () => {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  });
  // A box grown or shrunk (the window, a notice above it) shows more or
  // fewer rows.
  new ResizeObserver(() => {
    drawnFrom = -1;
    draw();
  }).observe(rowsBox);

  // Shows the table: rows 0 and no header, none.
  function showTable(rows, header) {
    table.replaceChildren();
    body = null;
    drawnFrom = -1;
    target = -1;
    const section = $('table');
    if (header === null) {
      rowsShown = null;
      section.hidden = true;
      $('go').hidden = true;
      return;
    }
    rowsShown = rows;
    table.setAttribute('aria-rowcount', String(rows + 1));
    // Said above the box, which scrolls the table's rows alone.
    $('row-count').textContent = rows === 1 ? 'The one row' : 'All ' + formatNumber(rows) + ' rows';
    const head = table.createTHead().insertRow();
    head.setAttribute('aria-rowindex', '1');
    for (const field of header.split(',')) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = field;
      head.appendChild(cell);
    }
    body = table.createTBody();
    section.hidden = false;
    $('go').hidden = rows === 0;
    rowsBox.scrollTop = 0;
    if (rows === 0) return;
    // Two rows drawn tell the height of every row, borders included.
    const first = UTF8ToString(Module._PageTableLines(0, 2)).split('\r\n');
    body.replaceChildren(...first.slice(0, Math.min(rows, 2)).map(tableRow));
    const [one, two] = Array.from(body.rows, (row) => row.getBoundingClientRect());
    rowHeight = Math.max(1, two ? two.top - one.top : one.height);
    draw();
  }

  // Go to: a row's number (from 1) or its label (Pr01, Pr1A, ...: the
  // number in hex). The row goes to the top of the view, marked.
  const labelOf = (index) => 'Pr' + (index + 1).toString(16).toUpperCase().padStart(2, '0');
  function goTo(text) {
    const wanted = text.trim();
    let index = NaN;
    if (/^[0-9]+$/.test(wanted)) index = Number(wanted) - 1;
    else if (/^pr[0-9a-f]+$/i.test(wanted)) index = parseInt(wanted.slice(2), 16) - 1;
    if (!(index >= 0 && index < rowsShown)) {
      setNotice('No row ', { name: wanted }, ': give a number from 1 to ' + formatNumber(rowsShown) +
                ' or a label from Pr01 to ' + labelOf(rowsShown - 1) + '.');
      return false;
    }
    // The notice first: the box's height, which the position depends on,
    // is then the one it keeps.
    setNotice('Row ' + formatNumber(index + 1) + ', ' + labelOf(index) + '.');
    target = index;
    rowsBox.scrollTop = scrollTopOf(index);
    drawnFrom = -1;
    draw();
    return true;
  }
  $('go').addEventListener('submit', (event) => {
    event.preventDefault();
    if (rowsShown !== null) goTo($('go-to').value);
  });

  // The logic's beep: the table found is said, and the status flashes.
  function tableFound() {
    status.classList.remove('found');
    void status.offsetWidth;  // restarts the animation
    status.classList.add('found');
  }

  // The status line after a command: what the file read holds, or, after
  // an error, what failed and for which file, in the window's words (the
  // error's text), until the next command.
  function showRead() {
    if (errorShown) {
      setText(status, UTF8ToString(Module._PageLastError()));
    } else if (rowsShown !== null) {
      setText(status, { name: fileName }, ': ' + formatNumber(rowsShown) +
              (rowsShown === 1 ? ' row' : ' rows'));
    } else {
      setText(status, { name: fileName }, ' holds no provider table.');
    }
  }

  // A command asked for while another runs waits for nothing: it is
  // refused, with a notice, and the one running goes on.
  function refuseWhileBusy(what) {
    setNotice('Not ' + what + ': Tablora is still busy with the last command. Try again once ' +
              'it has ended.');
    commandDone();
  }

  // A file that the browser could not give the page (a folder dropped, a
  // file gone or no longer readable) goes through the window's open
  // command all the same: the window ends as after a read that failed.
  function openUnreadable(name, reason) {
    errorShown = false;
    fileName = name;
    callWithText('PageOpenUnreadable', name, reason);
  }

  // Puts the file into the page's own file system, in a folder of its own,
  // runs the command there by the file's name, and removes it again: HDFlib
  // keeps what it read.
  async function runOnFile(file, command) {
    if (busy) return refuseWhileBusy('opened');
    busy = true;
    setNotice('');
    Module._PageReleaseSaved();
    setText(status, 'Reading ', { name: file.name }, '…');
    try {
      let bytes;
      try {
        const limit = Module._PageReadLimit();
        const part = file.size > limit ? file.slice(0, limit) : file;
        bytes = new Uint8Array(await part.arrayBuffer());
      } catch (error) {
        openUnreadable(file.name, 'the browser could not read it (' + error.name + ')');
        showRead();
        return;
      }
      await drawn();
      const folder = '/files/' + (++folderCount);
      FS.mkdir(folder);
      FS.chdir(folder);
      let written = false;
      try {
        try {
          FS.writeFile(file.name, bytes, { canOwn: true });
          written = true;
        } catch (error) {
          // A name that the page's own file system cannot hold.
          openUnreadable(file.name, 'the page could not hold it under its name');
        }
        bytes = null;
        if (written) {
          errorShown = false;
          fileName = file.name;
          callWithText(command, file.name);
        }
      } finally {
        if (written) FS.unlink(folder + '/' + file.name);
        FS.chdir('/');
        FS.rmdir(folder);
      }
      showRead();
    } catch (error) {
      stop(error);
    } finally {
      busy = false;
      commandDone();
    }
  }

  function callText(name, argument) {
    return UTF8ToString(argument === undefined ? Module['_' + name]()
                                               : callWithText(name, argument));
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
    setNotice('Saved ', { name: handle.name }, ': ' + formatSize(size) + '.');
    return true;
  }

  // Offers the content kept with a button of its own, whose click lets the
  // browser show its save dialog; another file or save lets it go.
  function offerByClick(name, type, extension, size) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'save-ready';
    setText(button, 'Choose where to save ', { name });
    setNotice({ name }, ' (' + formatSize(size) + ') is ready. ');
    notice.appendChild(button);
    button.focus();
    button.addEventListener('click', async () => {
      if (busy) return refuseWhileBusy('saved');
      busy = true;
      try {
        errorShown = false;
        if (!(await writeThroughDialog(name, type, extension, size))) return;
      } catch (error) {
        setNotice('');
        reportError('Cannot save "' + name + '": ' + (error.message || error.name) + '.');
        showRead();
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

  // The name a save offers for the file read: its name with the save's
  // extension instead of its own, without what no system takes in a name
  // (controls, the characters that turn the text's direction, folder
  // separators and the characters Windows refuses), and short enough for
  // every file system and for the browser's partial download beside it:
  // cut, whole characters at a time, to kNameBytes bytes of UTF-8 with the
  // extension.
  const kNameBytes = 128;
  const utf8Length = (character) => {
    const code = character.codePointAt(0);
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  };
  function saveName(readName, extension) {
    const base = readName.replace(/\.[^.]*$/, '')
      .replace(/[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\/\\:*?"<>|]/g, '_')
      .replace(/^[\s.]+|[\s.]+$/g, '');
    let bytes = 1 + extension.length;
    let kept = '';
    for (const character of base) {
      bytes += utf8Length(character);
      if (bytes > kNameBytes) break;
      kept += character;
    }
    return (kept.replace(/[\s.]+$/, '') || 'table') + '.' + extension;
  }

  // Runs a save command (its size, or -1), then offers what it committed.
  async function save(command, extension, type) {
    if (!ready) return;
    if (busy) return refuseWhileBusy('saved');
    busy = true;
    setNotice('');
    try {
      const name = saveName(fileName, extension);
      errorShown = false;
      const size = callWithText(command, name);
      if (size < 0) return showRead();
      let kept = false;
      try {
        if (size <= kDownloadLimit) {
          // A page is never told whether the browser kept the file: it says
          // what it gave it.
          download(savedBlob(type), name);
          setNotice('Given to the browser to save as ', { name },
                    ': ' + formatSize(size) + '. It keeps it in its downloads unless ' +
                    'it says otherwise there.');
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
      showRead();
    } catch (error) {
      stop(error);
    } finally {
      busy = false;
      commandDone();
    }
  }

  // Open HDF, the drop zone's click and Ctrl+O: the browser's file dialog.
  function openChooser() {
    if (!ready) return;
    if (busy) return refuseWhileBusy('opened');
    chooser.value = '';
    chooser.click();
  }
  openButton.addEventListener('click', openChooser);
  drop.addEventListener('click', openChooser);
  chooser.addEventListener('change', () => {
    const file = chooser.files[0];
    if (file) runOnFile(file, 'PageOpenClick');
  });
  const saveCsv = () => save('PageSaveClick', 'csv', 'text/csv');
  saveButton.addEventListener('click', saveCsv);
  workbookButton.addEventListener('click', () => save('PageSaveWorkbook', 'xlsx',
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'));
  $('about').addEventListener('click', () => {
    if (!ready) return;
    $('about-title').textContent = callText('PageAboutTitle');
    $('about-text').textContent = callText('PageAboutText', kReadme);
    showBox($('about-box'));
  });

  // The desktop's keys for Open and Save: Ctrl+O and Ctrl+S, Cmd on a Mac,
  // where the browser lets a page have them; not while a box is open.
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
    if (document.querySelector('dialog[open]')) return;
    const key = event.key.toLowerCase();
    if (key === 'o') {
      event.preventDefault();
      openChooser();
    } else if (key === 's') {
      event.preventDefault();
      if (!saveButton.disabled) saveCsv();
    }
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
    if (!ready || !event.dataTransfer) return;
    if (busy) return refuseWhileBusy('opened');
    const files = Array.from(event.dataTransfer.files);
    // The names, '/' between them (a character no name has), go to the
    // window's rule on the heap, however many they are.
    let droppable = false;
    try {
      droppable = files.length > 0 &&
        callWithText('PageIsDroppable', files.map((file) => file.name).join('/')) !== 0;
    } catch (error) {
      if (!(error instanceof RangeError)) return stop(error);
    }
    if (!droppable) {
      setNotice('Not opened: drop one .hdf or .idd file.',
                ...(rowsShown !== null ? [' The table of ', { name: fileName }, ' stays.'] : []));
      commandDone();
      return;
    }
    runOnFile(files[0], 'PageDropFiles');
  });

  // Served from a web server, the page can be installed as an app that
  // opens offline: its manifest and its service worker are beside it. From
  // file:// it stays one file that asks for nothing beside it.
  function offerInstall() {
    if (!/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) return;
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'tablora.webmanifest';
    document.head.appendChild(link);
    navigator.serviceWorker.register('service_worker.js').catch(() => {
      // Served without them: the page works as it is, and is not installed.
    });
  }

  // A file that the system opens with the page installed: read as if
  // chosen in Open HDF's dialog, once the page has started.
  let launched = null;
  function openLaunched() {
    const file = launched;
    launched = null;
    if (file) file.getFile().then((chosen) => runOnFile(chosen, 'PageOpenClick'));
  }
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer((parameters) => {
      launched = parameters.files[0] || null;
      if (ready) openLaunched();
    });
  }

  function start() {
    const caption = callText('PageCaption');
    document.title = caption;
    $('caption').textContent = caption;
    FS.mkdir('/files');
    Module.onAbort = stop;
    ready = true;
    openButton.disabled = false;
    $('about').disabled = false;
    drop.disabled = false;
    status.textContent = 'Open an HDF or IDD file, or drop one here.';
    document.documentElement.dataset.done = '0';
    offerInstall();
    openLaunched();
  }

  return { setSaveEnabled, showTable, tableFound, postErrorReport, showErrorBox, start };
})();

if (runtimeInitialized) {
  tablora.start();
} else {
  Module.onRuntimeInitialized = tablora.start;
}
