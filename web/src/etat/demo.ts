// The demonstration: its data lives in a space of its own ("Espaces/demo"), so nothing of it ever
// reaches an account's space or the user's local one. The user's choice to enter it (continue
// without an account) or to leave it is remembered beside the spaces, in "Espaces/demo.json".
import type { FsEspaces } from "../espaces/fs";

export { DOSSIER_DEMO } from "../espaces/registre";

const CHEMIN_CHOIX = "Espaces/demo.json";

/** true: the user chose the demonstration; false: they left it; null: never chosen. */
export type ChoixDemo = boolean | null;

export async function lireChoixDemo(fs: FsEspaces): Promise<ChoixDemo> {
  try {
    const t = await fs.lire("donnees", CHEMIN_CHOIX);
    if (t === null) return null;
    const v = JSON.parse(t) as { demo?: unknown } | null;
    return typeof v?.demo === "boolean" ? v.demo : null;
  } catch {
    return null;
  }
}

export async function ecrireChoixDemo(fs: FsEspaces, demo: boolean): Promise<void> {
  await fs.ecrire("donnees", CHEMIN_CHOIX, JSON.stringify({ version: 1, demo }));
}

/**
 * Whether this start opens the demonstration: the launch option always does; a restored session
 * never does (unless the launch option says so); otherwise the user's choice, and without a backend
 * the demonstration is the default until the user leaves it.
 */
export function demarreEnDemo(o: { option: boolean; backend: boolean; session: boolean; choix: ChoixDemo }): boolean {
  if (o.option) return true;
  if (o.session) return false;
  if (o.choix !== null) return o.choix;
  return !o.backend;
}
