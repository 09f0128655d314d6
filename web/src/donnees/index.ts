export * from "./magasin";
export * from "./chargement";
export * from "./sauvegarde";
export * from "./documents";
