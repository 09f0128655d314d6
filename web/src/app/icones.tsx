// The sidebar's icon names and the drawings behind them.
import {
  ChartColumn,
  ChartLine,
  Columns3,
  Calendar,
  Hexagon,
  Phone,
  Redo2,
  ShieldHalf,
  SlidersHorizontal,
  Sun,
  Users,
  type LucideIcon,
} from "lucide-preact";

const ICONES: Record<string, LucideIcon> = {
  "sun.max": Sun,
  calendar: Calendar,
  "rectangle.split.3x1": Columns3,
  phone: Phone,
  "arrow.uturn.forward": Redo2,
  "chart.line.uptrend.xyaxis": ChartLine,
  "chart.bar.xaxis": ChartColumn,
  "circle.hexagongrid": Hexagon,
  "person.3": Users,
  "slider.horizontal.3": SlidersHorizontal,
  "shield.lefthalf.filled": ShieldHalf,
};

export function connue(nom: string): boolean {
  return nom in ICONES;
}

/** Decorative: the text beside it (or its title when collapsed) names the action. */
export function Icone(p: { nom: string; taille?: number }) {
  const Dessin = ICONES[p.nom];
  if (!Dessin) return null;
  return <Dessin size={p.taille ?? 18} strokeWidth={1.75} aria-hidden="true" focusable="false" />;
}
