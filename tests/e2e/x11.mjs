// What the X server says about the application's windows, for what WebDriver cannot see:
// stacking, focus, placement. Also starts a real window manager for the tests that need one.
import { execFile, execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { promisify } from "node:util";
import { setTimeout as attendre } from "node:timers/promises";

const exec = promisify(execFile);

async function sortie(cmd, args) {
  try {
    return (await exec(cmd, args)).stdout.trim();
  } catch {
    return "";
  }
}

/** Visible top-level windows whose title is exactly `titre`. */
export async function fenetres(titre) {
  const s = await sortie("xdotool", ["search", "--onlyvisible", "--name", `^${titre}$`]);
  return s ? s.split("\n").map(Number) : [];
}

export async function attendreFenetre(titre, { presente = true, delaiMs = 15000 } = {}) {
  const fin = Date.now() + delaiMs;
  for (;;) {
    const f = await fenetres(titre);
    if (presente && f.length > 0) return f[0];
    if (!presente && f.length === 0) return null;
    if (Date.now() > fin) throw new Error(`fenêtre « ${titre} » ${presente ? "absente" : "toujours visible"}`);
    await attendre(100);
  }
}

/** Position and size of the window's client area on the screen. */
export async function geometrie(id) {
  const s = await sortie("xwininfo", ["-id", String(id)]);
  const n = (k) => Number(new RegExp(`${k}:\\s+(-?\\d+)`).exec(s)?.[1]);
  return { x: n("Absolute upper-left X"), y: n("Absolute upper-left Y"), largeur: n("Width"), hauteur: n("Height") };
}

export async function propriete(id, nom) {
  return sortie("xprop", ["-id", String(id), nom]);
}

export async function fenetreActive() {
  return Number(await sortie("xdotool", ["getactivewindow"])) || null;
}

export async function pid(id) {
  return Number(await sortie("xdotool", ["getwindowpid", String(id)])) || null;
}

export function vivant(p) {
  try {
    process.kill(p, 0);
    return true;
  } catch {
    return false;
  }
}

/** Starts openbox on the test display and waits until it manages windows. */
export async function gestionnaireDeFenetres() {
  const wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  for (let i = 0; i < 100; i++) {
    if ((await sortie("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])).includes("window id")) break;
    await attendre(50);
  }
  return () => wm.kill();
}

/** The colour at (x, y) of a PNG file, as [r, g, b]. */
export function pixel(fichier, x, y) {
  const s = execFileSync("convert", [fichier, "-format", `%[pixel:p{${x},${y}}]`, "info:"]).toString();
  const m = /\((\d+),(\d+),(\d+)/.exec(s);
  if (!m) throw new Error(`pixel illisible : ${s}`);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

export { sortie };

/** The application's process: the WebDriver's child. */
export function pidApplication(s) {
  const p = s.pilote.pid;
  try {
    for (const t of readdirSync(`/proc/${p}/task`)) {
      const enfants = readFileSync(`/proc/${p}/task/${t}/children`, "utf8").trim();
      if (enfants) return Number(enfants.split(" ")[0]);
    }
  } catch {
    // The driver is gone.
  }
  return null;
}

/** Ends the session and makes sure the application it started is gone. */
/** Ends a copy that WebDriver did not start (a restarted one): politely, then for sure. */
export async function arreterProcessus(p) {
  if (!p || !vivant(p)) return;
  process.kill(p, "SIGTERM");
  for (let i = 0; i < 50 && vivant(p); i++) await attendre(100);
  if (vivant(p)) process.kill(p, "SIGKILL");
  for (let i = 0; i < 20 && vivant(p); i++) await attendre(100);
}

export async function fermerSession(s) {
  const p = pidApplication(s);
  await s.fermer();
  if (!p) return;
  for (let i = 0; i < 30 && vivant(p); i++) await attendre(100);
  if (vivant(p)) process.kill(p, "SIGKILL");
}

/** Makes WebDriver talk to the page of the window `label`. */
export async function basculer(s, label) {
  const fin = Date.now() + 15000;
  for (;;) {
    for (const h of await s.requete("GET", "/window/handles")) {
      await s.requete("POST", "/window", { handle: h });
      const r = await s.executer("return window.__KV_HOTE && window.__KV_HOTE.fenetre;");
      if (r.ok === label) return;
    }
    if (Date.now() > fin) throw new Error(`pas de page pour la fenêtre ${label}`);
    await attendre(100);
  }
}
