export * from "./materiel";
export * from "./process";
export { SousOnglets } from "./SousOnglets";
export { Champ, useRetourFocus } from "./Champ";
