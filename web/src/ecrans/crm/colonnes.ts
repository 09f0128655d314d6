// How the pipeline lays contacts out: by stage, in the stages' order, a page of cards at a time.
import type { Contact } from "../../etat/types";

/** Cards drawn per column before "show more": keeps thousands of contacts quick to draw. */
export const CARTES_PAR_PAGE = 50;

/** The contacts by stage, in the stages' order; a contact of an unknown stage goes to the first. */
export function parEtape(contacts: Contact[], etapes: { id: string }[]): Map<string, Contact[]> {
  const m = new Map<string, Contact[]>(etapes.map((e) => [e.id, []]));
  const premiere = etapes[0]?.id;
  for (const c of contacts) {
    const l = m.get(c.etape ?? "") ?? (premiere !== undefined ? m.get(premiere) : undefined);
    l?.push(c);
  }
  return m;
}
