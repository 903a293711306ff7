// What makes the page behave like an installed app on a phone: the offline copy (sw.js),
// full screen and the portrait lock on the first touch, the "turn your phone upright"
// screen, and sound that stops while the page is hidden. Loaded by index.html next to
// rinkora.js; talks to the game only through Module.
(function () {
  'use strict';
  var Module = window.Module || (window.Module = {});
  var app = (Module.rkApp = { fullScreenRequests: 0, orientationLocks: 0, turned: false, suspended: false, otherTabs: 0 });

  // ---- The game's other tabs ----

  // Counted for the engine, which draws only frames that change unless another tab of the
  // game is open (src/engine/platform/browser.cpp says why).
  if (typeof BroadcastChannel === 'function') {
    var me = Math.random().toString(36).slice(2);
    var others = {};
    var tabs = new BroadcastChannel('rinkora-tabs');
    var count = function () { app.otherTabs = Object.keys(others).length; };
    tabs.onmessage = function (e) {
      var m = e.data || {};
      if (m.from === me) return;
      if (m.hello) tabs.postMessage({ here: true, from: me });
      if (m.hello || m.here) others[m.from] = true;
      if (m.bye) delete others[m.from];
      count();
    };
    tabs.postMessage({ hello: true, from: me });
    window.addEventListener('pagehide', function () { tabs.postMessage({ bye: true, from: me }); });
    window.addEventListener('pageshow', function (e) {
      if (e.persisted) tabs.postMessage({ hello: true, from: me });
    });
  }

  // ---- The offline copy ----

  // The worker fills its cache with its own downloads: on a first visit it starts once
  // the page has all it fetches, so the two never share the link while the game loads.
  // An install that fails (the link went while it fetched) is tried again a little later,
  // not only on the next visit.
  var attempts = 0;
  function registerWorker() {
    var again = function (why) {
      console.warn('rinkora: no offline copy yet:', why);
      if (++attempts < 5) setTimeout(registerWorker, 5000 * attempts);
    };
    navigator.serviceWorker.register('sw.js', { scope: './' }).then(function (reg) {
      var w = reg.installing;
      if (!w) return;
      w.addEventListener('statechange', function () {
        if (w.state === 'redundant' && !reg.active && !reg.installing && !reg.waiting) again('its install failed');
      });
    }, again);
  }
  if ('serviceWorker' in navigator && window.isSecureContext) {
    if (navigator.serviceWorker.controller || !Module.rkLoad) registerWorker();
    else
      (function wait() {
        if (Module.rkLoad.stage >= 3) registerWorker();
        else setTimeout(wait, 500);
      })();
  }

  // The first visit downloads the game before the worker runs: once the game is up, tell
  // the worker which of this version's files this device used (its scale of the images),
  // so it keeps those too.
  function keepWhatWasLoaded() {
    if (!navigator.serviceWorker) return;
    navigator.serviceWorker.ready.then(function (reg) {
      var urls = performance.getEntriesByType('resource').map(function (e) { return e.name; });
      urls.push(location.href);
      if (reg.active) reg.active.postMessage({ keep: urls });
    });
  }

  // ---- Full screen and portrait ----

  var phone = window.matchMedia('(pointer: coarse)');
  var standalone = window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)');

  // Browsers grant full screen only inside a gesture that ends (a lifted finger), and lock
  // the orientation only in full screen. Both may refuse: the game plays anyway.
  function goFullScreen() {
    if (!phone.matches) return;
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var lock = function () {
      if (screen.orientation && screen.orientation.lock) {
        app.orientationLocks++;
        screen.orientation.lock('portrait').catch(function () {});
      }
    };
    if (request && !document.fullscreenElement && !document.webkitFullscreenElement && !standalone.matches) {
      app.fullScreenRequests++;
      var p = request.call(root, { navigationUI: 'hide' });
      if (p && p.then) p.then(lock, function () {});
      else lock();
    } else {
      lock();
    }
  }
  function firstGesture() {
    document.removeEventListener('touchend', firstGesture, true);
    document.removeEventListener('pointerup', firstGesture, true);
    goFullScreen();
  }
  document.addEventListener('touchend', firstGesture, { capture: true, passive: true });
  document.addEventListener('pointerup', firstGesture, { capture: true, passive: true });

  // A phone held sideways where nothing could lock it: the game would be a thin column
  // with tiny buttons. Ask for the phone upright instead, and hold the game meanwhile.
  var sideways = window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 600px)');
  var upright = document.createElement('div');
  upright.id = 'upright';
  upright.setAttribute('role', 'alert');
  // Its touches are its own: none reaches the game under it.
  ['touchstart', 'touchmove', 'touchend', 'mousedown', 'mouseup'].forEach(function (type) {
    upright.addEventListener(type, function (e) {
      e.stopPropagation();
      if (e.cancelable) e.preventDefault();
    });
  });
  upright.innerHTML =
    '<div class="rk-phone"><div class="rk-puck"></div></div>' + '<p>Turn your phone upright</p>' + '<small>Rinkora plays in portrait</small>';

  // ---- Holding the game: hidden page, or the phone held sideways ----

  function audioContext() {
    var sdl = Module.SDL2;
    return sdl && sdl.audioContext;
  }

  // The game's own suspend and resume (a two-player match pauses), and the sound with it.
  function holdGame() {
    var hold = document.hidden || app.turned;
    if (hold === app.suspended) return;
    app.suspended = hold;
    if (Module._rk_suspend) Module._rk_suspend(hold ? 1 : 0);
    var ctx = audioContext();
    if (!ctx) return;
    if (!ctx.rkHeld) {
      // Other code resumes the context on any gesture; while held it stays quiet.
      ctx.rkHeld = true;
      ctx.addEventListener('statechange', function () {
        if (app.suspended && ctx.state === 'running') ctx.suspend();
      });
    }
    if (hold && ctx.state === 'running') ctx.suspend();
    else if (!hold && ctx.state === 'suspended' && app.heardSound) ctx.resume();
  }

  function followOrientation() {
    app.turned = sideways.matches;
    upright.style.display = app.turned ? 'flex' : 'none';
    holdGame();
  }

  // Browsers start sound only from a gesture that ends: a lifted finger, a click, a key;
  // never a touch that begins. SDL opens its context early: resume it on the first such
  // gesture, and again whenever the browser suspended it, unless the game is held.
  function resumeAudio() {
    var ctx = audioContext();
    if (!ctx || app.suspended) return;
    if (ctx.state !== 'running' && ctx.resume) ctx.resume();
    app.heardSound = true;
  }
  ['touchend', 'pointerup', 'mouseup', 'keydown', 'click'].forEach(function (type) {
    document.addEventListener(type, resumeAudio, { capture: true, passive: true });
  });

  document.addEventListener('visibilitychange', holdGame);
  if (sideways.addEventListener) sideways.addEventListener('change', followOrientation);
  else sideways.addListener(followOrientation);

  function start() {
    document.body.appendChild(upright);
    followOrientation();
  }
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start);

  var firstFrame = Module.onFirstFrame;
  Module.onFirstFrame = function (ms) {
    if (firstFrame) firstFrame(ms);
    // A page started while hidden or sideways is held from its first frame.
    app.suspended = false;
    holdGame();
    keepWhatWasLoaded();
  };
})();
