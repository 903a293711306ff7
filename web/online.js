// Runs inside rinkora.js (linked with --pre-js): the page's link to the online server and,
// beside it, a WebRTC data channel to the other player.
//
// The WebSocket carries the server's JSON messages and, while no data channel is open, the
// per-frame messages (the server relays them). The data channel (unordered, no
// retransmits) is signalled through the server's `signal` messages, which this file answers
// itself and never hands to the game; the host offers when the other player is there. When
// no channel opens within 5 s, or the browser has no RTCPeerConnection, everything stays on
// the WebSocket. A channel that brings nothing for half a second may have lost its path
// (a phone leaving Wi-Fi): the messages then go both ways at once, and the host offers a
// new channel (new candidates) after two seconds of it. The game takes what arrived once a
// frame (Module.rkOnline.take).
(function () {
  var DIRECT_WITHIN_MS = 5000;
  var DIRECT_QUIET_MS = 500; // nothing over an open channel this long: the relay carries too
  var REOFFER_QUIET_MS = 2000; // and the host looks for a new path after this
  var MAX_QUEUED = 4096; // a game that stops taking loses the oldest
  // The kinds as the game numbers them (engine/platform/platform.hpp, LinkMessage).
  var OPENED = 0, TEXT = 1, BINARY = 2, DIRECT_OPENED = 3, DIRECT_CLOSED = 4, CLOSED = 5;
  var links = {};
  var next = 1;
  var stats = { opened: 0, directOpened: 0, directFailed: 0, signals: 0 };

  function push(L, kind, data) {
    if (L.queue.length >= MAX_QUEUED) L.queue.shift();
    L.queue.push({ kind: kind, data: data });
  }
  function now() {
    return typeof performance !== 'undefined' ? performance.now() : Date.now();
  }
  // The channel is open but brings nothing, or the other sends over the relay (it finds
  // the channel quiet on its side): both paths carry what is sent.
  function doubled(L) {
    var t = now();
    return L.direct && (t - L.directHeard > DIRECT_QUIET_MS || t - L.relayHeard < DIRECT_QUIET_MS);
  }
  function hasWebRtc() {
    return typeof RTCPeerConnection === 'function';
  }
  function signal(L, data) {
    if (!L.ws || L.ws.readyState !== 1 || !L.token) return;
    data.g = L.gen;
    stats.signals++;
    L.ws.send(JSON.stringify({ t: 'signal', token: L.token, data: data }));
  }
  function closeDirect(L) {
    if (L.timer) clearTimeout(L.timer);
    L.timer = null;
    var wasDirect = L.direct;
    L.direct = false;
    if (L.dc) {
      L.dc.onopen = L.dc.onclose = L.dc.onmessage = null;
      try { L.dc.close(); } catch (e) {}
    }
    if (L.pc) {
      L.pc.onicecandidate = L.pc.ondatachannel = null;
      try { L.pc.close(); } catch (e) {}
    }
    L.dc = L.pc = null;
    L.pending = [];
    if (wasDirect) push(L, DIRECT_CLOSED, '');
  }
  function wire(L, dc) {
    L.dc = dc;
    dc.binaryType = 'arraybuffer';
    dc.onopen = function () {
      if (L.timer) clearTimeout(L.timer);
      L.timer = null;
      L.direct = true;
      L.directHeard = now();
      stats.directOpened++;
      push(L, DIRECT_OPENED, '');
    };
    dc.onclose = function () {
      if (L.dc === dc) closeDirect(L);
    };
    dc.onmessage = function (e) {
      if (!(e.data instanceof ArrayBuffer)) return;
      L.directHeard = now();
      push(L, BINARY, new Uint8Array(e.data));
    };
  }
  // A new attempt at a data channel; the host makes the offer, the guest answers one.
  function startDirect(L, gen) {
    closeDirect(L);
    if (!L.allowDirect || !hasWebRtc() || L.closed) return null;
    L.gen = gen;
    var pc;
    try {
      pc = new RTCPeerConnection({ iceServers: Array.isArray(L.ice) ? L.ice : [] });
    } catch (e) {
      return null;
    }
    L.pc = pc;
    L.pending = [];
    pc.onicecandidate = function (e) {
      if (e.candidate) signal(L, { ice: e.candidate.toJSON() });
    };
    pc.ondatachannel = function (e) {
      wire(L, e.channel);
    };
    L.timer = setTimeout(function () {
      if (L.pc === pc && !L.direct) {
        stats.directFailed++;
        closeDirect(L);
      }
    }, DIRECT_WITHIN_MS);
    return pc;
  }
  function offer(L) {
    L.offeredAt = now();
    var pc = startDirect(L, (L.gen || 0) + 1);
    if (!pc) return;
    wire(L, pc.createDataChannel('rinkora', { ordered: false, maxRetransmits: 0 }));
    pc.createOffer()
      .then(function (o) { return pc.setLocalDescription(o); })
      .then(function () { if (L.pc === pc) signal(L, { sdp: pc.localDescription.toJSON() }); })
      .catch(function () { if (L.pc === pc) closeDirect(L); });
  }
  function addCandidates(L, pc) {
    var list = L.pending;
    L.pending = [];
    list.forEach(function (c) { pc.addIceCandidate(c).catch(function () {}); });
  }
  function onSignal(L, data) {
    if (!data || typeof data !== 'object') return;
    var sdp = data.sdp, pc;
    if (sdp && sdp.type === 'offer' && L.role === 'guest') {
      pc = startDirect(L, data.g);
      if (!pc) return;
      pc.setRemoteDescription(sdp)
        .then(function () { addCandidates(L, pc); return pc.createAnswer(); })
        .then(function (a) { return pc.setLocalDescription(a); })
        .then(function () { if (L.pc === pc) signal(L, { sdp: pc.localDescription.toJSON() }); })
        .catch(function () { if (L.pc === pc) closeDirect(L); });
      return;
    }
    pc = L.pc;
    if (!pc || data.g !== L.gen) return; // another attempt's
    if (sdp && sdp.type === 'answer' && L.role === 'host') {
      pc.setRemoteDescription(sdp)
        .then(function () { addCandidates(L, pc); })
        .catch(function () { if (L.pc === pc) closeDirect(L); });
    } else if (data.ice) {
      if (pc.remoteDescription) pc.addIceCandidate(data.ice).catch(function () {});
      else L.pending.push(data.ice);
    }
  }
  // A server message: the room's facts this file needs, then to the game (but signals).
  function onText(L, text) {
    var m = null;
    try { m = JSON.parse(text); } catch (e) {}
    if (m && m.t === 'signal') return onSignal(L, m.data);
    push(L, TEXT, text);
    if (!m) return;
    if (m.t === 'created' || m.t === 'joined' || m.t === 'resumed') {
      if (typeof m.token === 'string') L.token = m.token;
      if (m.role === 'host' || m.role === 'guest') L.role = m.role;
      if (Array.isArray(m.ice)) L.ice = m.ice;
    } else if (m.t === 'peer') {
      if ((m.state === 'joined' || m.state === 'back') && L.role === 'host') offer(L);
      else if (m.state === 'lost' || m.state === 'left') closeDirect(L);
    }
  }

  function open(url, allowDirect) {
    var id = next++;
    var L = (links[id] = { queue: [], ws: null, pc: null, dc: null, direct: false, closed: false,
                           allowDirect: !!allowDirect, token: null, role: null, ice: [], gen: 0, pending: [],
                           directHeard: 0, relayHeard: -1e9, offeredAt: -1e9 });
    var ws;
    try {
      ws = new WebSocket(url);
    } catch (e) {
      push(L, CLOSED, String((e && e.message) || e));
      return id;
    }
    L.ws = ws;
    ws.binaryType = 'arraybuffer';
    ws.onopen = function () {
      stats.opened++;
      push(L, OPENED, '');
    };
    ws.onmessage = function (e) {
      if (typeof e.data === 'string') return onText(L, e.data);
      L.relayHeard = now();
      push(L, BINARY, new Uint8Array(e.data));
      // The other is there but our channel has brought nothing for long: a new one.
      var t = L.relayHeard;
      if (L.role === 'host' && L.direct && t - L.directHeard > REOFFER_QUIET_MS && t - L.offeredAt > DIRECT_WITHIN_MS)
        offer(L);
    };
    ws.onclose = function (e) {
      closeDirect(L);
      if (!L.closed) push(L, CLOSED, e.reason || 'closed (' + e.code + ')');
      L.closed = true;
    };
    return id;
  }

  Module['rkOnline'] = {
    stats: stats,
    open: open,
    // Every WebSocket dropped at once, as a lost network drops them (for tests).
    dropAll: function () {
      Object.keys(links).forEach(function (id) {
        var L = links[id];
        if (L.ws) try { L.ws.close(4000, 'dropped'); } catch (e) {}
      });
    },
    sendText: function (id, text) {
      var L = links[id];
      if (!L || !L.ws || L.ws.readyState !== 1) return;
      // A resume on a new connection: its token signs this link's signals too.
      try {
        var m = JSON.parse(text);
        if (m && m.t === 'resume' && typeof m.token === 'string') L.token = m.token;
      } catch (e) {}
      L.ws.send(text);
    },
    sendBinary: function (id, bytes) {
      var L = links[id];
      if (!L) return;
      var sent = false;
      if (L.dc && L.dc.readyState === 'open') {
        try { L.dc.send(bytes); sent = true; } catch (e) {}
      }
      if ((!sent || doubled(L)) && L.ws && L.ws.readyState === 1) L.ws.send(bytes);
    },
    // The next event's kind and data, or null: peek leaves it, take removes it.
    peek: function (id) {
      var L = links[id];
      return L && L.queue.length ? L.queue[0] : null;
    },
    take: function (id) {
      var L = links[id];
      return L && L.queue.length ? L.queue.shift() : null;
    },
    isOpen: function (id) {
      var L = links[id];
      return !!(L && L.ws && L.ws.readyState === 1 && !L.closed);
    },
    isDirect: function (id) {
      var L = links[id];
      return !!(L && L.direct && !doubled(L));
    },
    close: function (id) {
      var L = links[id];
      if (!L) return;
      L.closed = true;
      closeDirect(L);
      // What was sent before goes first: the browser closes after its buffer.
      if (L.ws) try { L.ws.close(1000); } catch (e) {}
      delete links[id];
    },
  };
})();
