// Lays out the site of the web build: every downloaded file gzipped and named after its
// content, the assets split so that a device fetches one scale only, index.html with the
// list of files written into it, and files.json with the same list for other tools.
//
//   node web/pack.mjs --out DIR --js rinkora.js --wasm rinkora.wasm --assets DIR
//                     --page web/index.html [--font fonts/default.ttf=FILE]
//
// Packages, fetched in stages (the engine's asset stages, src/shell/splash.hpp):
//   1  the code, and "splash-<scale>": what the two splashes draw, at one scale;
//   2  "menu-<scale>": what the main menu adds, and "common": the sounds and fonts;
//   3  "art-<scale>": every other picture, and "music".
// A package is its files one after the other, gzipped; the list gives each file's place.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const args = process.argv.slice(2);
function option(name, many = false) {
  const found = [];
  for (let i = 0; i < args.length; ++i) if (args[i] === `--${name}`) found.push(args[++i]);
  if (!many && found.length !== 1) throw new Error(`pack: give --${name} once`);
  return many ? found : found[0];
}

const out = option('out');
const assets = option('assets');
const replaced = new Map(option('font', true).map((s) => s.split('=')));

// The pictures the splashes draw (the game asks for them by these names).
const splashImages = ['Images/MorvSplash.png', 'Images/rocket-hd.png', 'Images/morvText-hd.png', 'Images/splash.png'];
// What the main menu draws, with the first house banner: the other banners and the
// house interstitial come with the rest of the art (the ads wait for it).
const menuImages = [
  'Images/btnSolo.png', 'Images/btnTwoPlayers.png', 'Images/btnOnline.png', 'Images/btnOptions.png',
  'Images/btnStats.png', 'Images/vibrateEnable.png', 'Images/vibrateDisable.png', 'Images/Ads/banner1.png',
  'Images/Ads/close.png',
];
// The menu's music comes after the menu (it starts when it comes): half a megabyte.
const lateSounds = ['Sounds/bgMusic.mp3'];
const scales = [1, 2, 4];

function gzip(bytes) {
  // Level 9 and no file name or time inside: the same input gives the same name.
  return gzipSync(bytes, { level: 9 });
}

function hashed(stem, ext, bytes) {
  const hash = createHash('sha256').update(bytes).digest('hex').slice(0, 16);
  return `${stem}.${hash}.${ext}`;
}

const files = [];
function emit(entry, raw) {
  const body = gzip(raw);
  const [stem, ext] = entry.kind === 'code' ? entry.file.split('.') : [entry.package, 'pkg'];
  entry.name = hashed(stem, `${ext}.gz`, body);
  entry.size = body.length;
  entry.rawSize = raw.length;
  writeFileSync(join(out, entry.name), body);
  files.push(entry);
}

emit({ kind: 'code', file: 'rinkora.js', stage: 1 }, readFileSync(option('js')));
emit({ kind: 'code', file: 'rinkora.wasm', stage: 1 }, readFileSync(option('wasm')));

const manifest = JSON.parse(readFileSync(join(assets, 'manifest.json'), 'utf8'));
function pack(name, stage, scale, paths) {
  const parts = [];
  const contents = [];
  let offset = 0;
  for (const path of paths) {
    const bytes = readFileSync(replaced.get(path) || join(assets, path));
    contents.push({ path, offset, size: bytes.length });
    parts.push(bytes);
    offset += bytes.length;
  }
  const entry = { kind: 'assets', package: name, stage, contents };
  if (scale) entry.scale = scale;
  emit(entry, Buffer.concat(parts));
}

for (const scale of scales) {
  const index = scales.indexOf(scale);
  const staged = [[], [], []];
  for (const image of manifest.images) {
    const stage = splashImages.includes(image.path) ? 0 : menuImages.includes(image.path) ? 1 : 2;
    // A sheet stored by rows comes with the alpha of each row of frames.
    staged[stage].push(image.files[index], ...(image.alpha ? image.alpha[index] : []));
  }
  for (const list of [splashImages, menuImages])
    for (const path of list)
      if (!manifest.images.some((i) => i.path === path)) throw new Error(`pack: the asset tool makes no ${path}`);
  pack(`splash-${scale}x`, 1, scale, staged[0]);
  pack(`menu-${scale}x`, 2, scale, staged[1]);
  pack(`art-${scale}x`, 3, scale, staged[2]);
}
for (const path of lateSounds)
  if (!manifest.sounds.some((s) => s.path === path)) throw new Error(`pack: the asset tool makes no ${path}`);
pack('common', 2, 0, [...manifest.sounds.map((s) => s.path).filter((p) => !lateSounds.includes(p)), ...manifest.fonts]);
pack('music', 3, 0, lateSounds);

// Files of earlier builds go: the folder holds one site.
const keep = new Set(files.map((f) => f.name));
for (const f of readdirSync(out)) if (/\.[0-9a-f]{16}\.(js|wasm|pkg)\.gz$/.test(f) && !keep.has(f)) rmSync(join(out, f));

const list = { files: files.map(({ file, ...rest }) => (file ? { file, ...rest } : rest)) };
writeFileSync(join(out, 'files.json'), JSON.stringify(list, null, 1) + '\n');
// The page carries the list itself: one round trip less before the downloads start.
const page = readFileSync(option('page'), 'utf8');
const marker = '/* files.json */ null';
if (!page.includes(marker)) throw new Error(`pack: ${option('page')} has no ${marker}`);
// And the splashes' pictures at 1x, a few tens of KiB, which the page shows itself while
// the code arrives (the engine carries on with them at its own scale once it runs).
const splashMarker = '/* splash */ null';
if (!page.includes(splashMarker)) throw new Error(`pack: ${option('page')} has no ${splashMarker}`);
// The page writes them into the game's files too, in place of fetching splash-1x again.
const inline = (path) => `data:image/webp;base64,${readFileSync(join(assets, path)).toString('base64')}`;
const inlined = { back: 'Images/MorvSplash.webp', rocket: 'Images/rocket-hd.webp', text: 'Images/morvText-hd.webp', game: 'Images/splash.webp' };
const splash = { files: {} };
for (const [name, path] of Object.entries(inlined)) {
  splash[name] = inline(path);
  splash.files[path] = name;
}
writeFileSync(join(out, 'index.html'), page.replace(marker, JSON.stringify(list)).replace(splashMarker, JSON.stringify(splash)));

const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
for (const f of files) console.log(`pack: ${f.name} ${kib(f.size)} (${kib(f.rawSize)} unpacked)`);
// As the page fetches them: the first two stages at 1x (the splashes' carried in the page),
// then the device's own scale.
const carried = (f) => f.package === 'splash-1x';
for (const scale of scales) {
  const mine = files.filter((f) => !carried(f) && (!f.scale || f.scale === scale || (f.scale === 1 && f.stage < 3)));
  const sum = (list) => kib(list.reduce((n, f) => n + f.size, 0));
  const upTo = (stage) => sum(mine.filter((f) => f.stage <= stage && (!f.scale || f.scale === 1 || f.stage === 3)));
  console.log(`pack: a device drawing at ${scale}x downloads, beside index.html, ${upTo(1)} for the splashes, ${upTo(2)} for the menu, ${sum(mine)} in all`);
}
console.log(`pack: index.html ${kib(readFileSync(join(out, 'index.html')).length)}`);
