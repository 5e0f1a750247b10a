// The page's service worker, where the page is served (never from
// file://): it keeps the page and what installing it needs, and answers
// for them from what it kept, so that the page installed as an app opens
// offline. The files change only with a new build, whose page comes with
// a new worker: the worker then keeps the new files in a store of its own
// and lets the old store go.
'use strict';

const kFiles = ['tablora.html', 'tablora.webmanifest', 'tablora-192.png'];
// The build's stamp, put in when the page is built: a new page, a new store.
const kStore = 'tablora-@TABLORA_BUILD_STAMP@';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kStore).then((store) => store.addAll(kFiles)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('tablora-') && name !== kStore)
      .map((name) => caches.delete(name)))));
});

// What the worker kept first, the server only for what it did not keep.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(kStore)
    .then((store) => store.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
