// web/online.js on its own, with a WebSocket, an RTCPeerConnection, timers and a clock of
// this test's: a data channel whose path dies mid-match (a phone leaving Wi-Fi) must not
// swallow the match's messages while the browser still calls it open.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(join(import.meta.dirname, '../online.js'), 'utf8');

function load() {
  const clock = { t: 1000 };
  const sockets = [], peers = [];
  class FakeSocket {
    constructor(url) { this.url = url; this.readyState = 1; this.sent = []; sockets.push(this); }
    send(d) { this.sent.push(d); }
    close() { this.readyState = 3; }
  }
  class FakeChannel {
    constructor() { this.readyState = 'open'; this.sent = []; }
    send(d) { this.sent.push(d); }
    close() { this.readyState = 'closed'; }
  }
  class FakePeer {
    constructor() { this.channel = null; peers.push(this); }
    createDataChannel() { return (this.channel = new FakeChannel()); }
    createOffer() { return Promise.resolve({ type: 'offer', sdp: 'o' }); }
    setLocalDescription() { this.localDescription = { toJSON: () => ({ type: 'offer', sdp: 'o' }) }; return Promise.resolve(); }
    setRemoteDescription() { return Promise.resolve(); }
    addIceCandidate() { return Promise.resolve(); }
    close() {}
  }
  const Module = {};
  const context = vm.createContext({
    Module, WebSocket: FakeSocket, RTCPeerConnection: FakePeer, performance: { now: () => clock.t },
    setTimeout: () => 1, clearTimeout: () => {}, Uint8Array, ArrayBuffer, JSON, Array, String, Object, Promise,
  });
  vm.runInContext(source, context);
  return { online: Module.rkOnline, clock, sockets, peers };
}

// A host whose room has been made and whose friend has just joined.
function hostJoined() {
  const page = load();
  const id = page.online.open('ws://127.0.0.1:1/ws', true);
  const ws = page.sockets[0];
  ws.onopen();
  ws.onmessage({ data: JSON.stringify({ t: 'created', code: 'ABCDEF', id: 'x', token: 't', role: 'host', ice: [] }) });
  ws.onmessage({ data: JSON.stringify({ t: 'peer', state: 'joined' }) });
  return { ...page, id, ws };
}

const bytes = () => new Uint8Array([82, 75, 1, 1]);
const binaryIn = () => ({ data: new Uint8Array([82, 75, 1, 1]).buffer });

it('a data channel that goes quiet mid-match: the relay carries too, and the host finds a new path', () => {
  const { online, clock, sockets, peers, id, ws } = hostJoined();
  assert.equal(peers.length, 1);
  const dc = peers[0].channel;
  dc.onopen();
  // Playing over the channel for a while: nothing goes over the server.
  for (let i = 0; i < 400; i++) {
    clock.t += 16;
    dc.onmessage(binaryIn());
    online.sendBinary(id, bytes());
  }
  const overServer = () => ws.sent.filter((m) => typeof m !== 'string').length;
  assert.equal(overServer(), 0);
  assert.equal(dc.sent.length, 400);
  assert.equal(online.isDirect(id), true);
  // The path dies: the channel still says open, nothing comes. Within 0.5 s the messages
  // go over the server as well.
  for (let i = 0; i < 40; i++) {
    clock.t += 16;
    online.sendBinary(id, bytes());
  }
  assert.ok(overServer() >= 5, `${overServer()} messages over the server`);
  assert.equal(dc.readyState, 'open');
  assert.equal(online.isDirect(id), false);
  // The guest finds it quiet too and sends over the relay; after 2 s the host offers a
  // new channel (a new attempt, with new candidates).
  for (let i = 0; i < 120 && peers.length === 1; i++) {
    clock.t += 16;
    ws.onmessage(binaryIn());
  }
  assert.equal(peers.length, 2);
  assert.ok(clock.t - 1000 - 400 * 16 > 2000, 'not before 2 s of quiet');
});

it('a channel that brings the other\'s messages keeps them off the server', () => {
  const { online, clock, sockets, peers, id, ws } = hostJoined();
  // Before the channel opens, the relay carries everything; once it has, only the channel.
  online.sendBinary(id, bytes());
  ws.onmessage(binaryIn());
  peers[0].channel.onopen();
  const overServer = () => ws.sent.filter((m) => typeof m !== 'string').length;
  let settled = 0;
  for (let i = 0; i < 120; i++) {
    clock.t += 16;
    if (i === 60) settled = overServer();
    peers[0].channel.onmessage(binaryIn());
    online.sendBinary(id, bytes());
  }
  // The relay's last message from before is half a second old by then.
  assert.equal(overServer(), settled);
  assert.equal(online.isDirect(id), true);
  assert.equal(peers.length, 1);
});
