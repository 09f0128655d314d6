// Who is using the application, as the sidebar needs it.
import { computed, signal } from "@preact/signals";
import { roleAdministrateur } from "../admin/Admin";
import { backend } from "../backend";
import { espace } from "../etat";

/** Set by the account code once the backend says the account belongs to a team. */
export const membreEquipe = signal(false);

export type LigneCompte = { genre: "demo" } | { genre: "connecte"; email: string } | { genre: "anonyme" };

export const compteBarre = computed(() => ({ equipe: membreEquipe.value, operateur: roleAdministrateur.value }));

export const ligneCompte = computed((): LigneCompte => {
  if (espace.value.mode === "demo") return { genre: "demo" };
  const s = backend().session.value;
  return s ? { genre: "connecte", email: s.utilisateur.email } : { genre: "anonyme" };
});
