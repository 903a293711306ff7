// Puts the app's own files next to the game in the site folder and writes the offline
// worker for this build: `node web/site.mjs SITE ASSETS`. SITE holds index.html and the
// game's files, ASSETS the asset tool's folder (its web/ icons go beside the page).
//
// The worker's list of files, with their SHA-256, is fixed here at build time, and its
// version is the hash of that list: a build that changes any file gets a new worker, a
// new cache, and no file of the old one.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [site, assets] = process.argv.slice(2);
if (!site || !assets) {
  console.error('usage: node web/site.mjs SITE ASSETS');
  process.exit(2);
}

const page = ['app.js', 'app.css', 'manifest.webmanifest'];
for (const f of page) copyFileSync(join(here, f), join(site, f));
const icons = readdirSync(join(assets, 'web'));
for (const f of icons) copyFileSync(join(assets, 'web', f), join(site, f));

// The game's files: the build's own list where it writes one, else the one package.
function gameFiles() {
  const listed = join(site, 'files.json');
  if (!existsSync(listed)) return { always: ['index.html', 'rinkora.js', 'rinkora.wasm', 'rinkora.data'], onUse: [] };
  const list = JSON.parse(readFileSync(listed, 'utf8'));
  const always = ['index.html', 'files.json'], onUse = [];
  for (const f of list.files || []) (f.scale ? onUse : always).push(f.name || f.file || f.path);
  return { always, onUse };
}

const game = gameFiles();
const entry = (name) => {
  const file = join(site, name);
  if (!existsSync(file)) throw new Error(`site.mjs: ${name} missing in ${site}`);
  return { name, sha256: createHash('sha256').update(readFileSync(file)).digest('hex') };
};
const files = [...new Set([...game.always, ...page, ...icons])].sort().map(entry);
const onUse = [...new Set(game.onUse)].sort().map(entry);
const version = createHash('sha256').update(JSON.stringify([files, onUse])).digest('hex').slice(0, 16);

const head =
  `// Written by web/site.mjs for this build.\n` +
  `const VERSION = ${JSON.stringify(version)};\n` +
  `const FILES = ${JSON.stringify(files, null, 1)};\n` +
  `const ON_USE = ${JSON.stringify(onUse, null, 1)};\n`;
writeFileSync(join(site, 'sw.js'), head + readFileSync(join(here, 'sw.js'), 'utf8'));
console.log(`offline copy ${version}: ${files.length} files kept from the start, ${onUse.length} on use`);
