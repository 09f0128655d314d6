// Stand-in until the state's life lands here: the shell only needs these names.
import { signal } from "@preact/signals";

/** Show the sign-in screen: a backend is configured, nobody is signed in, not in the demonstration. */
export const besoinConnexion = signal(false);

/** Leaves the demonstration for the user's own space. */
export async function quitterDemo(): Promise<void> {}

/** Writes any pending change of the state now. */
export async function viderSauvegarde(): Promise<void> {}

/** The user chose the demonstration without an account. */
export async function continuerSansCompte(): Promise<void> {}
