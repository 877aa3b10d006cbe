// The site studio page in Debian's chromium: a studio host serves it on loopback, the test
// drives it as a user would and watches for anything the page's policy blocks and for
// requests that leave the studio.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const HOST = process.env.KUBRA_SITE_HOST;
const MB = 131072;
let browser;

before(async () => {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args, timeout: 30_000 });
});
after(async () => { await browser?.close(); });

// A studio of its own for each test, with its own cache folder.
async function startHost(t, mode = '') {
  const dir = mkdtempSync(path.join(tmpdir(), 'kubra-site-page-'));
  const child = spawn(HOST, [dir, ...(mode ? [mode] : [])], {
    env: { ...process.env, XDG_CACHE_HOME: path.join(dir, 'cache') }, stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => JSON.parse((await lines.next()).value);
  const ready = await next();
  t.after(() => { child.stdin.end(); rmSync(dir, { recursive: true, force: true }); });
  return {
    ...ready,
    base: new URL(ready.url).origin,
    prefix: new URL(ready.url).pathname,
    // The paths the fake service was asked for so far.
    async serviceRequests() { child.stdin.write('?\n'); return (await next()).requests; },
    // From now on the generation lab's answers take 1.5 s.
    async slowLab() { child.stdin.write('slow\n'); await next(); },
    writeInbox(draft, suffix = '') {
      mkdirSync(path.dirname(ready.inbox), { recursive: true });
      writeFileSync(ready.inbox + suffix, JSON.stringify(draft));
    },
  };
}

// Opens the page and records what the policy refused and where the page sent requests.
async function open(t, host) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  const requests = [];
  const problems = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  t.after(async () => {
    const violations = await page.evaluate(() => window.__violations).catch(() => []);
    assert.deepEqual(violations, [], 'the page did something its policy blocks');
    assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), [], 'errors on the page');
    const outside = requests.filter((u) => !u.startsWith(host.base + host.prefix) && !u.startsWith('data:') && !u.startsWith('about:'));
    assert.deepEqual(outside, [], 'requests outside the studio');
    await context.close();
  });
  await page.goto(host.url);
  await page.waitForSelector('body[data-ready=true]', { state: 'attached' });
  return page;
}

const WORK_SITE = { color: '#233934', html: '<main><h1>{{title}}</h1><p>{{body}}</p>{{media1}}</main>', css: 'h1{color:#fff}' };

test('an unconfigured studio says so and opens on the front still', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  assert.equal(await page.title(), '作品管理 — Kubra Editor');
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  assert.match(await page.getAttribute('link[rel=icon]', 'href'), /^data:/);
  assert.equal(await page.textContent('#status'), 'ローカル編集モードです。認証・掲載先が未設定です。30分以内に下書きを保存してください。');
  const checked = await page.$$eval('input[type=checkbox][name=media]:checked', (els) => els.map((e) => e.value));
  assert.deepEqual(checked, ['front']);
  assert.equal(await page.inputValue('#alts input'), '正面');
  assert.equal(await page.textContent('#previewerror'), '手元のAIで作成した下書きを開いてください。');
});

test('a fifth medium is refused and its toggle stays off', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  for (const view of ['right', 'back', 'left']) await page.check(`input[name=media][value=${view}]`);
  await page.click('input[name=media][value=turn]');
  assert.equal(await page.isChecked('input[name=media][value=turn]'), false);
  assert.equal(await page.textContent('#status'), '素材は4点までです');
  assert.equal(await page.locator('#alts input').count(), 4);
});

test('an import over 128 KiB is refused', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  await page.setInputFiles('input[type=file]#import', { name: 'big.json', mimeType: 'application/json', buffer: Buffer.alloc(MB + 1, 0x20) });
  await page.waitForFunction(() => document.getElementById('status').textContent === '下書きは128KiB以内です');
  // One at the cap is read.
  const draft = JSON.stringify({ work: 'dragon', title: '読み込んだ竜', site: WORK_SITE });
  await page.setInputFiles('#import', { name: 'ok.json', mimeType: 'application/json', buffer: Buffer.concat([Buffer.from(draft), Buffer.alloc(MB - Buffer.byteLength(draft), 0x20)]) });
  await page.waitForFunction(() => document.getElementById('title').value === '読み込んだ竜');
  assert.equal(await page.inputValue('#title'), '読み込んだ竜');
});

test('an assistant draft arrives within one poll; one of another work does not replace it', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  await page.click('#extra summary');
  await page.fill('#handle', 'mika_by_hand');
  host.writeInbox({ work: 'dragon', base_revision: host.revision, title: '竜の巣', body: 'AIの紹介文', handle: 'from_ai', site: WORK_SITE,
    assets: [{ view: 'front', alt: '正面の竜' }] });
  await page.waitForFunction(() => document.getElementById('title').value === '竜の巣', null, { timeout: 4000 });
  assert.equal(await page.textContent('#status'), 'AIの下書きを反映しました');
  assert.equal(await page.inputValue('#handle'), 'mika_by_hand', 'a field the user edited was overwritten');
  assert.equal(await page.isHidden('#preview'), false);
  host.writeInbox({ work: 'another', title: '別の作品', site: WORK_SITE });
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('別の作品の下書きが届きました'), null, { timeout: 4000 });
  assert.equal(await page.inputValue('#title'), '竜の巣');
});

test('an edit is saved on the machine and restored on reload', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  await page.fill('#body', '手で書いた紹介文');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'この端末に保存しました');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('status').textContent === 'この端末の下書きを復元しました');
  assert.equal(await page.inputValue('#body'), '手で書いた紹介文');
});

test('a new user signs in, composes a work and submits it', async (t) => {
  const host = await startHost(t, '--service');
  const page = await open(t, host);
  assert.equal(await page.textContent('#status'), '下書きの編集はローカルで行います。30分以内に保存してください。');
  assert.equal(await page.isDisabled('#submit'), true);
  await page.fill('#email', 'mika@example.com');
  await page.click('#challenge');
  await page.fill('#code', 'abcd1234');
  await page.click('#verify');
  await page.waitForFunction(() => document.getElementById('status').textContent === '作品情報を更新しました。');
  assert.equal(await page.textContent('#works'), 'まだ申請した作品はありません。');
  host.writeInbox({ work: 'dragon-01', base_revision: host.revision, title: '翠竜', body: '小さな竜です。', site: WORK_SITE });
  await page.waitForFunction(() => document.getElementById('title').value === '翠竜', null, { timeout: 4000 });
  await page.fill('#name', 'Mika');
  await page.fill('#handle', 'mika');
  await page.fill('#usage', 'モデルと色のすべて');
  await page.check('#consent');
  assert.equal(await page.isDisabled('#submit'), false, await page.textContent('#reasons'));
  await page.click('#submit');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('申請を受け付けました'), null, { timeout: 20_000 })
    .catch(async (e) => { throw new Error(`${e.message}; status: ${await page.textContent('#status')}`); });
  assert.deepEqual(await host.serviceRequests(), ['/api/challenge', '/api/verify', '/v1/manage', '/v1/session', '/v1/permit', '/v1/upload', '/v1/submit']);
  assert.equal(await page.isChecked('#consent'), false);
});

test('without a model only the profile is offered', async (t) => {
  const host = await startHost(t, '--profile-only');
  const page = await open(t, host);
  assert.equal(await page.isHidden('#workpane'), true);
  assert.equal(await page.isHidden('#tab-work'), true);
  assert.equal(await page.getAttribute('#tab-profile', 'aria-selected'), 'true');
  assert.equal(await page.isVisible('#profilepane'), true);
  assert.equal(await page.isHidden('#submit'), true);
  // The profile preview follows what is typed.
  await page.fill('#creatorname', 'Mika');
  await page.fill('#profilehtml', '<main><h1>{{name}}</h1><p>{{body}}</p>{{works}}</main>');
  await page.waitForFunction(() => document.getElementById('preview').srcdoc.includes('Mika'));
  assert.match(await page.getAttribute('#preview', 'srcdoc'), /公開中の作品はまだありません。/);
});

const srcdoc = (page) => page.getAttribute('#preview', 'srcdoc');
const optionLabels = (page, id) => page.$$eval(`#${id} option`, (els) => els.map((e) => e.textContent));

test('the examples show every version of a design, and one tried on this work', async (t) => {
  const host = await startHost(t);
  const page = await open(t, host);
  await page.selectOption('#example', 'dragon');
  assert.deepEqual(await optionLabels(page, 'exampleagent'), ['完成ページ', 'AI 1', 'AI 2', 'AI 3', 'AI 4']);
  await page.selectOption('#exampleagent', { label: 'AI 2' });
  assert.deepEqual(await optionLabels(page, 'exampleversion'), ['最終版', '採用した下書き', '以前の版',
    '案A（比較時）', '案B（比較時）', '案C（比較時）', '案A（修正前）', '案B（修正前）', '案C（修正前）', '編集できる見本（この作品で試す）']);
  // A candidate before its repair and as it was compared.
  await page.selectOption('#exampleversion', { label: '案B（修正前）' });
  assert.match(await srcdoc(page), /font-size:72px/);
  assert.match(await page.textContent('#samplenote'), /^評価: デスクトップ \d+ \/ スマートフォン \d+/);
  assert.match(await page.textContent('#reasons'), /見本を表示中です。下書きに戻すと申請できます/);
  await page.selectOption('#exampleversion', { label: '案B（比較時）' });
  assert.doesNotMatch(await srcdoc(page), /font-size:72px/);
  assert.match(await srcdoc(page), /text-align:center/);

  // The editable example: the example's design with this work's own text and media, live.
  await page.selectOption('#exampleversion', { label: '編集できる見本（この作品で試す）' });
  await page.fill('#title', '手元の竜');
  await page.waitForFunction(() => document.getElementById('preview').srcdoc.includes('手元の竜'));
  const shown = await srcdoc(page);
  assert.match(shown, /work-dragon/);
  assert.match(shown, /front\.png/, 'the open model\'s own still');
  assert.equal(await page.inputValue('#sitehtml'), '', 'showing an example changes no draft');
  await page.click('#applydesign');
  assert.match(await page.inputValue('#sitehtml'), /work-dragon/);
  assert.equal(await page.inputValue('#example'), '');
  assert.equal(await page.isHidden('#exampleversion'), true);
});

test('the generation lab compares candidates, completes the page and protects edits', async (t) => {
  const host = await startHost(t, '--lab');
  const page = await open(t, host);
  assert.equal(await page.isVisible('#lab'), true);
  await page.fill('#email', 'mika@example.com');
  await page.click('#challenge');
  await page.fill('#code', 'abcd1234');
  await page.click('#verify');
  await page.waitForFunction(() => document.getElementById('status').textContent === '作品情報を更新しました。');
  const status = (text) => page.waitForFunction((s) => document.getElementById('status').textContent === s, text);

  await page.click('#genwork');
  await status('依頼文と素材を指定してください');
  await page.fill('#brief', '竜の作品ページ');
  await page.click('#genwork');
  await page.waitForFunction(() => document.getElementById('title').value === '生成した竜');
  assert.deepEqual(await page.$$eval('#candidates button', (els) => els.map((e) => e.textContent)), ['案A', '案B', '案C', '採用案']);
  assert.equal(await page.textContent('#labreport'), ['審査: 要確認', '文面の見直し: 2回', '選定前の修正: 1件', '  ・見出しの折り返し',
    '比較: Bが読みやすい（デスクトップ 88 / スマートフォン 84）', '第1回: デスクトップ 70 / スマートフォン 65  初回',
    '第2回: デスクトップ 88 / スマートフォン 84  修正後'].join('\n'));

  // A candidate is shown over the draft without changing it.
  await page.click('#candidates button[data-candidate=A]');
  assert.match(await srcdoc(page), /color:#aaaaaa/);
  assert.match(await srcdoc(page), /生成した竜/);
  assert.match(await page.inputValue('#sitecss'), /#bbbbbb/);
  await page.click('#gencomplete');
  await status('比較中の案を先に下書きに反映してください');
  page.once('dialog', (d) => d.accept());
  await page.click('#candidateapply');
  assert.match(await page.inputValue('#sitecss'), /#aaaaaa/);
  assert.equal(await page.locator('#candidates button').count(), 0);
  assert.equal(await page.isHidden('#comparing'), true);

  // Completed, undone once; undo is refused after the design was changed again.
  await page.click('#gencomplete');
  await page.waitForFunction(() => document.getElementById('sitecss').value.includes('#00cc66'));
  await page.click('#genundo');
  assert.match(await page.inputValue('#sitecss'), /#aaaaaa/);
  await page.click('#gencomplete');
  await page.waitForFunction(() => document.getElementById('sitecss').value.includes('#00cc66'));
  await page.fill('#sitecss', 'h1{color:#123456}');
  await page.click('#genundo');
  await status('変更後のため元に戻せません');
  assert.equal(await page.inputValue('#sitecss'), 'h1{color:#123456}');

  // An answer that arrives after the draft was edited is not taken.
  await host.slowLab();
  await page.click('#genedit');
  await page.fill('#title', '手で直した題');
  await status('編集中の変更を保護するため反映を中止しました');
  assert.equal(await page.inputValue('#sitecss'), 'h1{color:#123456}');
  assert.equal(await page.inputValue('#title'), '手で直した題');
});
