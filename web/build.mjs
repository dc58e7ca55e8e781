// Copies the placeholder page into dist/, filling in the report server's URL.
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';

const url = process.env.QUORVEL_REPORT_SERVER_URL ?? 'http://127.0.0.1:8787';
rmSync('dist', { recursive: true, force: true });
mkdirSync('dist/assets', { recursive: true });
cpSync('index.html', 'dist/index.html');
cpSync('src/style.css', 'dist/assets/index.css');
const script = readFileSync('src/main.js', 'utf8').replaceAll('__REPORT_SERVER_URL__', url);
writeFileSync('dist/assets/index.js', script);
