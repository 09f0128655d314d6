// Minisign keys and signatures made with Node's crypto, to test the updater against an
// independent implementation of the format.
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";

export function nouvelleCle() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const pk = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const numero = randomBytes(8);
  const fichier =
    `untrusted comment: minisign public key ${numero.toString("hex").toUpperCase()}\n` +
    Buffer.concat([Buffer.from("Ed"), numero, pk]).toString("base64") +
    "\n";
  return { privateKey, numero, cle: Buffer.from(fichier).toString("base64") };
}

/** A trusted comment as releases write it: the version of the signed program among its fields. */
export const commentaireVersion = (version) => `timestamp:1765700000\tfile:kestrava\tversion:${version}`;

/** The base64 text of a .minisig file for `donnees` (pre-hashed with BLAKE2b-512). */
export function signer(donnees, { privateKey, numero }, commentaire = "timestamp:1765700000\tfile:kestrava") {
  const empreinte = createHash("blake2b512").update(donnees).digest();
  const sig = sign(null, empreinte, privateKey);
  const globale = sign(null, Buffer.concat([sig, Buffer.from(commentaire)]), privateKey);
  const fichier =
    "untrusted comment: signature from minisign secret key\n" +
    Buffer.concat([Buffer.from("ED"), numero, sig]).toString("base64") +
    "\n" +
    `trusted comment: ${commentaire}\n` +
    globale.toString("base64") +
    "\n";
  return Buffer.from(fichier).toString("base64");
}
