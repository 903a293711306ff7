// Runs inside rinkora.js before the game starts (linked with --pre-js).
//
// The saved tables live in /documents, in memory, one IndexedDB record per file. The
// folder is filled from IndexedDB before main() runs. When the game has written a file
// whole, the engine calls Module.rkKeepDocument: that one file goes to IndexedDB, and to
// the page's other tabs over a BroadcastChannel, which put it in their own folder at once
// (before their next read of it). A tab never writes back files it did not change, so
// two tabs cannot wipe each other's saves. Each copy carries a stamp (time, tab): of two
// saves of one file the later wins, in IndexedDB and in every tab alike.
//
// A read-change-write (a win counted) comes with the engine's number for its change.
// When IndexedDB holds a copy this tab had not seen when it read (another tab's save
// still on its way here), the change is made again on that copy, inside the transaction
// that writes it: both saves are kept.
//
// Module.rkDocuments tells scripts and tests how far that has got.
(function () {
  var documents = '/documents';
  var dbName = 'rinkora', storeName = 'documents';
  // The earlier build kept the folder with Emscripten's IDBFS: a database named after
  // the folder, one record per path.
  var legacyDb = '/documents', legacyStore = 'FILE_DATA';
  Module['arguments'] = (Module['arguments'] || []).concat(['--documents', documents]);
  var st = (Module['rkDocuments'] = {
    path: documents,
    loaded: false,
    saves: 0,
    pending: 0,
    received: 0,
    errors: 0,
    redone: 0, // changes made again on another tab's newer copy
    skipped: [], // records that could not be read
    imported: [], // files taken from the earlier build's saves
    kept: true, // false once the browser refused to keep the saves
  });
  var tab = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var stamps = {}; // the stamp of the copy of each file this tab holds
  var db = null;
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('rinkora-documents') : null;
  // What other tabs saved while this one was starting, taken once the folder exists.
  var early = [];
  if (channel)
    channel.onmessage = function (e) {
      st.received++;
      if (early) early.push(e.data);
      else take(e.data);
    };

  function newer(a, b) {
    return !b || a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);
  }
  function validStamp(s) {
    return Array.isArray(s) && typeof s[0] === 'number' && typeof s[1] === 'string';
  }
  function failed(what, err) {
    st.errors++;
    console.warn('rinkora: ' + what + ':', err);
  }
  // Once per run: the player hears that nothing is being kept (the engine's note), and
  // the game plays on with its folder in memory.
  function notKept(what, err) {
    failed(what, err);
    if (!st.kept) return;
    st.kept = false;
    if (Module['calledRun'] && Module['_rk_documents_not_kept']) Module['_rk_documents_not_kept']();
  }
  // The bytes a stored copy holds, or null when it holds something else.
  function bytesOf(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return null;
  }
  function bareName(name) {
    return typeof name === 'string' && name !== '' && name.indexOf('/') < 0 && name !== '.' && name !== '..';
  }
  function skip(key, why) {
    st.skipped.push(String(key));
    console.warn('rinkora: skipped the saved record ' + JSON.stringify(String(key)) + ': ' + why);
  }
  // A copy from IndexedDB or another tab, when it is newer than this tab's. One that
  // cannot be read is left out: it must not keep the game from starting.
  function take(rec, key) {
    if (!rec || !bareName(rec.name)) return skip(key === undefined ? rec && rec.name : key, 'not a file of the folder');
    var data = bytesOf(rec.data);
    if (!data) return skip(rec.name, 'its data is not bytes');
    if (!validStamp(rec.stamp)) return skip(rec.name, 'it has no valid stamp');
    if (!newer(rec.stamp, stamps[rec.name])) return;
    try {
      FS.writeFile(documents + '/' + rec.name, data);
    } catch (e) {
      return skip(rec.name, e.message || e);
    }
    stamps[rec.name] = rec.stamp;
  }
  function same(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The engine's change number `change` (0 for none) made again on `now` (bytes, or null
  // for no copy); gives the bytes to keep. Each number is run or forgotten once.
  function redo(change, now) {
    Module['rkRedo'] = { now: now, out: null };
    try {
      Module['_rk_redo_document'](change, 1);
      return Module['rkRedo'].out;
    } catch (e) {
      failed('could not make a change again', e);
      return null;
    } finally {
      Module['rkRedo'] = null;
    }
  }
  function forget(change) {
    if (change && Module['_rk_redo_document']) Module['_rk_redo_document'](change, 0);
  }

  // Writes the record unless IndexedDB already holds a newer copy (another tab's); a
  // change based on an older copy than the stored one is made again on the stored one.
  function store(rec, base, change) {
    if (!db) return forget(change);
    st.pending++;
    var settled = false;
    var settle = function () {
      if (settled) return;
      settled = true;
      st.pending--;
      forget(change);
      change = 0;
    };
    var tx;
    try {
      tx = db.transaction(storeName, 'readwrite');
      var os = tx.objectStore(storeName);
      os.get(rec.name).onsuccess = function (e) {
        try {
          put(os, e.target.result);
        } catch (err) {
          // Thrown inside IndexedDB's callback it would be uncaught: end the save here.
          try {
            tx.abort();
          } catch (ignored) {}
        }
      };
      var put = function (os, old) {
        var oldStamp = old && validStamp(old.stamp) ? old.stamp : null;
        if (change && oldStamp && newer(oldStamp, base)) {
          var now = bytesOf(old.data);
          var out = redo(change, now);
          change = 0;
          st.redone++;
          if (out && !same(out, rec.data)) {
            var t = Math.max(Date.now(), rec.stamp[0] + 1, oldStamp[0] + 1);
            rec = { name: rec.name, data: out, stamp: [t, tab] };
            take(rec);
            if (channel) channel.postMessage(rec);
          }
          os.put(rec, rec.name);
        } else if (!oldStamp || newer(rec.stamp, oldStamp)) {
          os.put(rec, rec.name);
        }
      };
    } catch (e) {
      // A connection the browser has closed (storage cleared, quota) throws here.
      settle();
      return notKept('could not save ' + rec.name + ' to IndexedDB', e);
    }
    tx.oncomplete = function () {
      settle();
      st.saves++;
    };
    tx.onerror = function (e) {
      // Handled here: the failure is the abort's to tell.
      if (e && e.preventDefault) e.preventDefault();
    };
    tx.onabort = function () {
      settle();
      notKept('could not save ' + rec.name + ' to IndexedDB', tx.error);
    };
  }

  Module['rkKeepDocument'] = function (path, change) {
    change = change || 0;
    if (path.indexOf(documents + '/') !== 0) return forget(change);
    var name = path.slice(documents.length + 1);
    if (name.indexOf('/') >= 0) return forget(change);
    var data;
    try {
      data = FS.readFile(path);
    } catch (e) {
      forget(change);
      return failed('could not read ' + path, e);
    }
    var before = stamps[name];
    var rec = { name: name, data: data, stamp: [Math.max(Date.now(), before ? before[0] + 1 : 0), tab] };
    stamps[name] = rec.stamp;
    if (channel) channel.postMessage(rec);
    store(rec, before, change);
  };

  // The earlier build's saves, for the files this page's store does not have yet: each
  // is taken once, as the next save of it then lands in this page's store.
  function importLegacy(then) {
    var req;
    try {
      req = indexedDB.open(legacyDb);
    } catch (e) {
      return then();
    }
    var finish = function () {
      if (then) then();
      then = null;
    };
    req.onupgradeneeded = function (e) {
      // No such database: opening it must not make one.
      if (e.oldVersion === 0) req.transaction.abort();
    };
    req.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      finish();
    };
    req.onsuccess = function () {
      var old = req.result;
      var found = [];
      try {
        if (!old.objectStoreNames.contains(legacyStore)) {
          old.close();
          return finish();
        }
        var os = old.transaction(legacyStore, 'readonly').objectStore(legacyStore);
        var cursor = os.openCursor();
        cursor.onsuccess = function () {
          var c = cursor.result;
          if (c) {
            found.push([c.key, c.value]);
            return c.continue();
          }
          old.close();
          adopt(found, finish);
        };
        cursor.onerror = function () {
          old.close();
          failed("could not read the earlier version's saves", cursor.error);
          finish();
        };
      } catch (e) {
        failed("could not read the earlier version's saves", e);
        finish();
      }
    };
  }
  function adopt(found, then) {
    var prefix = legacyDb + '/';
    var wanted = [];
    found.forEach(function (kv) {
      var key = kv[0], value = kv[1];
      if (typeof key !== 'string' || key.indexOf(prefix) !== 0) return;
      var name = key.slice(prefix.length);
      // The folder itself and anything below a subfolder are not saves.
      if (!bareName(name) || !value || value.contents === undefined) return;
      if (stamps[name]) return; // this page's store has it
      var data = bytesOf(value.contents);
      if (!data) return skip(key, 'its data is not bytes');
      var t = value.timestamp instanceof Date ? value.timestamp.getTime() : 0;
      wanted.push({ name: name, data: data, stamp: [t, 'earlier'] });
    });
    if (!wanted.length) return then();
    var say = function (rec) {
      take(rec);
      st.imported.push(rec.name);
      console.log("rinkora: " + rec.name + " taken from the earlier version's saves");
    };
    if (!db) {
      wanted.forEach(say);
      return then();
    }
    // Written only where the store still has no such file (another tab may have just
    // imported or saved it).
    var tx;
    try {
      tx = db.transaction(storeName, 'readwrite');
      var os = tx.objectStore(storeName);
      wanted.forEach(function (rec) {
        os.get(rec.name).onsuccess = function (e) {
          if (e.target.result) return;
          os.put(rec, rec.name);
          say(rec);
        };
      });
    } catch (e) {
      wanted.forEach(say);
      notKept('could not save the earlier version\'s saves to IndexedDB', e);
      return then();
    }
    tx.oncomplete = then;
    tx.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
    };
    tx.onabort = function () {
      notKept("could not save the earlier version's saves to IndexedDB", tx.error);
      then();
    };
  }

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    FS.mkdir(documents);
    // A browser without IndexedDB (or a private window that refuses it) still plays;
    // nothing is kept past the page, and the player is told so once the game runs.
    var done = function () {
      if (!done) return;
      done = null;
      early.forEach(function (rec) {
        take(rec);
      });
      early = null;
      st.loaded = true;
      removeRunDependency('rk-documents');
    };
    var finish = function () {
      if (done) importLegacy(done);
    };
    addRunDependency('rk-documents');
    var req;
    try {
      req = indexedDB.open(dbName, 1);
    } catch (e) {
      notKept('saved tables are not kept on this browser', e);
      return done();
    }
    req.onupgradeneeded = function () {
      req.result.createObjectStore(storeName);
    };
    req.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      notKept('saved tables are not kept on this browser', req.error);
      done();
    };
    req.onsuccess = function () {
      db = req.result;
      // The browser closes it when the site's data is cleared, or on a storage fault.
      db.onclose = function () {
        db = null;
        notKept('saved tables are no longer kept', 'the browser closed the database');
      };
      try {
        var os = db.transaction(storeName, 'readonly').objectStore(storeName);
        var keys = os.getAllKeys(), all = os.getAll();
        all.onsuccess = function () {
          all.result.forEach(function (rec, i) {
            take(rec, keys.result[i]);
          });
          finish();
        };
        all.onerror = function () {
          failed('could not read the saved tables', all.error);
          finish();
        };
      } catch (e) {
        failed('could not read the saved tables', e);
        finish();
      }
    };
  });
  // Told once the game runs: a refusal before it started is said then.
  Module['postRun'] = [].concat(Module['postRun'] || []);
  Module['postRun'].push(function () {
    if (!st.kept && Module['_rk_documents_not_kept']) Module['_rk_documents_not_kept']();
  });
})();
