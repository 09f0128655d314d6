// Proof key for the sign-in flows that come back through a link: 48 random bytes as the verifier,
// the Base64url SHA-256 of the verifier as the challenge.

export function base64url(octets: Uint8Array): string {
  let bin = "";
  for (const o of octets) bin += String.fromCharCode(o);
  return btoa(bin).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function nouveauVerificateur(): string {
  return base64url(crypto.getRandomValues(new Uint8Array(48)));
}

export async function defi(verificateur: string): Promise<string> {
  const h = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verificateur));
  return base64url(new Uint8Array(h));
}
