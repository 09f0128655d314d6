// A small WebDriver client and launcher: runs the real application under WebKitWebDriver.
// Tests run inside xvfb-run and dbus-run-session (tests/e2e/lancer.sh).
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as attendre } from "node:timers/promises";

export const racine = new URL("../../", import.meta.url).pathname;

async function portLibre() {
  return new Promise((ok, ko) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
    s.on("error", ko);
  });
}

function vivant(pid) {
  try {
    const etat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return etat.slice(etat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** Every process started, directly or not, by `pid`. */
export function descendants(pid) {
  const enfants = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!enfants.has(ppid)) enfants.set(ppid, []);
      enfants.get(ppid).push(Number(d));
    } catch {}
  }
  const tous = [];
  const file = [...(enfants.get(pid) ?? [])];
  while (file.length) {
    const p = file.shift();
    tous.push(p);
    file.push(...(enfants.get(p) ?? []));
  }
  return tous;
}

export class Session {
  constructor(base, id, pilote) {
    this.base = base;
    this.id = id;
    this.pilote = pilote;
  }

  async requete(methode, chemin, corps) {
    const r = await fetch(`${this.base}/session/${this.id}${chemin}`, {
      method: methode,
      headers: { "content-type": "application/json" },
      body: corps === undefined ? undefined : JSON.stringify(corps),
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`${j.value.error}: ${j.value.message}`);
    return j.value;
  }

  /** Runs `corps` (an async function body) in the page; `arguments[0..]` are `args`. */
  async executer(corps, ...args) {
    const script = `const fin = arguments[arguments.length - 1];
      (async (...a) => { ${corps} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((v) => fin({ ok: v }), (e) => fin({ erreur: String(e && e.message || e) }));`;
    return this.requete("POST", "/execute/async", { script, args });
  }

  async attendreQue(corps, delaiMs = 15000) {
    const fin = Date.now() + delaiMs;
    for (;;) {
      const r = await this.executer(corps);
      if (r.ok) return r.ok;
      if (Date.now() > fin) throw new Error(`délai dépassé : ${corps} -> ${JSON.stringify(r)}`);
      await attendre(100);
    }
  }

  async fermer() {
    const application = descendants(this.pilote.pid);
    try {
      await this.requete("DELETE", "");
    } catch {
      // The application may already be gone.
    }
    // WebKitWebDriver does not end the program it started: stop it, then the driver.
    for (const pid of application) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
    }
    for (let i = 0; i < 100 && application.some(vivant); i++) await attendre(50);
    for (const pid of application.filter(vivant)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    this.pilote.kill("SIGTERM");
  }
}

/** Starts WebKitWebDriver and the application under it. */
export async function lancer({
  binaire = process.env.KV_BINAIRE ?? `${racine}build-tests/kestrava`,
  args = [],
  env = {},
} = {}) {
  const port = await portLibre();
  const pilote = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "ignore", "inherit"],
    env: { ...process.env, ...env },
  });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await fetch(`${base}/status`);
      break;
    } catch {
      if (i > 100) throw new Error("WebKitWebDriver ne répond pas");
      await attendre(50);
    }
  }
  const r = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: binaire, args: ["--automatisation", ...args] },
        },
      },
    }),
  });
  const j = await r.json();
  if (!j.value?.sessionId) {
    pilote.kill();
    throw new Error(`session refusée : ${JSON.stringify(j)}`);
  }
  const s = new Session(base, j.value.sessionId, pilote);
  await s.attendreQue("return window.__kv && document.readyState === 'complete';");
  return s;
}
