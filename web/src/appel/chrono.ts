// The call clock: start, paused total, the running pause, and a value frozen at the end.

export class Chrono {
  private debut: number | null = null;
  private pauseTotale = 0;
  private pauseDebut: number | null = null;
  private fige: number | null = null;

  demarrer(t: number): void {
    this.debut = t;
    this.pauseTotale = 0;
    this.pauseDebut = null;
    this.fige = null;
  }

  /** Starts a pause; a second one in a row changes nothing. */
  pause(t: number): void {
    if (this.debut === null || this.fige !== null || this.pauseDebut !== null) return;
    this.pauseDebut = t;
  }

  reprendre(t: number): void {
    if (this.pauseDebut === null) return;
    this.pauseTotale += Math.max(0, t - this.pauseDebut);
    this.pauseDebut = null;
  }

  /** Closes a running pause and keeps the elapsed seconds from now on. */
  figer(t: number): void {
    if (this.fige !== null) return;
    this.reprendre(t);
    this.fige = this.secondes(t);
  }

  get enPause(): boolean {
    return this.pauseDebut !== null;
  }

  get demarre(): boolean {
    return this.debut !== null;
  }

  get instantDebut(): number | null {
    return this.debut;
  }

  /** Elapsed seconds, never negative; 0 before the start; the frozen value after the end. */
  secondes(t: number): number {
    if (this.fige !== null) return this.fige;
    if (this.debut === null) return 0;
    const pause = this.pauseDebut !== null ? t - this.pauseDebut : 0;
    return Math.max(0, (t - this.debut - this.pauseTotale - pause) / 1000);
  }

  /** Call time in ms, the `tMs` of everything stamped during the call. */
  ms(t: number): number {
    return Math.round(this.secondes(t) * 1000);
  }

  reinitialiser(): void {
    this.debut = null;
    this.pauseTotale = 0;
    this.pauseDebut = null;
    this.fige = null;
  }
}
