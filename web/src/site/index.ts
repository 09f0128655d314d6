// Reading websites: the page fetch, HTML to text, the same-site pages worth reading.
export { clePage, verifierAdresseSite } from "./adresses";
export { selectionnerLiens } from "./liens";
export * from "./lecteur";
export { decoderEntites, texteDePage } from "./texte";
