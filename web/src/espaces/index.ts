export * from "./registre";
export * from "./fs";
export * from "./rangement";
export * from "./sauvegardes";
export * from "./gestion";
