export * from "./materiel";
export * from "./process";
export { SousOnglets } from "./SousOnglets";
export { Champ } from "./Champ";
