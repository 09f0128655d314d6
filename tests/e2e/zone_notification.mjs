// A small StatusNotifierWatcher on the test session bus: the application's tray icon registers
// with it, and the tests read and click the icon's menu (com.canonical.dbusmenu) like a panel would.
import dbus from "dbus-next";

const { Interface, ACCESS_READ } = dbus.interface;

class Watcher extends Interface {
  constructor() {
    super("org.kde.StatusNotifierWatcher");
    this.items = [];
  }
  get RegisteredStatusNotifierItems() {
    return this.items;
  }
  get IsStatusNotifierHostRegistered() {
    return true;
  }
  get ProtocolVersion() {
    return 0;
  }
  RegisterStatusNotifierHost() {}
  StatusNotifierItemRegistered(s) {
    return s;
  }
  StatusNotifierHostRegistered() {}
}
Watcher.configureMembers({
  properties: {
    RegisteredStatusNotifierItems: { signature: "as", access: ACCESS_READ },
    IsStatusNotifierHostRegistered: { signature: "b", access: ACCESS_READ },
    ProtocolVersion: { signature: "i", access: ACCESS_READ },
  },
  methods: { RegisterStatusNotifierHost: { inSignature: "s", outSignature: "" } },
  signals: { StatusNotifierItemRegistered: { signature: "s" }, StatusNotifierHostRegistered: { signature: "" } },
});

function attendre(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

export class ZoneDeNotification {
  static async demarrer() {
    const z = new ZoneDeNotification();
    z.bus = dbus.sessionBus();
    z.watcher = new Watcher();
    z.enregistres = [];
    // The item's bus name is the sender of its registration call.
    z.bus.addMethodHandler((m) => {
      if (m.interface !== "org.kde.StatusNotifierWatcher" || m.member !== "RegisterStatusNotifierItem") return false;
      const arg = m.body[0];
      const chemin = arg.startsWith("/") ? arg : "/StatusNotifierItem";
      const service = arg.startsWith("/") ? m.sender : arg;
      z.enregistres.push({ service, chemin });
      z.watcher.items.push(`${service}${chemin}`);
      z.bus.send(dbus.Message.newMethodReturn(m, "", []));
      z.watcher.StatusNotifierItemRegistered(`${service}${chemin}`);
      return true;
    });
    z.bus.export("/StatusNotifierWatcher", z.watcher);
    await z.bus.requestName("org.kde.StatusNotifierWatcher", dbus.NameFlag.DO_NOT_QUEUE);
    return z;
  }

  /** The icon of the last registration; call oublier() before starting each application. */
  async element(delaiMs = 20000) {
    const fin = Date.now() + delaiMs;
    while (this.enregistres.length === 0) {
      if (Date.now() > fin) throw new Error("aucune icône ne s'est enregistrée");
      await attendre(100);
    }
    const e = this.enregistres[this.enregistres.length - 1];
    const obj = await this.bus.getProxyObject(e.service, e.chemin);
    const props = obj.getInterface("org.freedesktop.DBus.Properties");
    const menu = (await props.Get("org.kde.StatusNotifierItem", "Menu")).value;
    const titre = (await props.Get("org.kde.StatusNotifierItem", "Title")).value;
    return new Icone(this.bus, e.service, menu, titre);
  }

  /** Forgets the registrations so far (before starting another application). */
  oublier() {
    this.enregistres = [];
  }

  fermer() {
    this.bus.disconnect();
  }
}

class Icone {
  constructor(bus, service, menu, titre) {
    this.bus = bus;
    this.service = service;
    this.chemin = menu;
    this.titre = titre;
  }

  async dbusmenu() {
    const obj = await this.bus.getProxyObject(this.service, this.chemin);
    return obj.getInterface("com.canonical.dbusmenu");
  }

  /** The menu's entries: { id, label } or { separateur: true }, visible ones only. */
  async entrees() {
    const m = await this.dbusmenu();
    const [, racine] = await m.GetLayout(0, -1, []);
    const [, , enfants] = racine;
    const r = [];
    for (const v of enfants) {
      const [id, props] = v.value;
      if (props.visible && props.visible.value === false) continue;
      if (props.type && props.type.value === "separator") r.push({ separateur: true });
      else r.push({ id, label: props.label ? props.label.value : "" });
    }
    return r;
  }

  async libelles() {
    return (await this.entrees()).map((e) => (e.separateur ? "—" : e.label));
  }

  /** Clicks the entry with this label, as a panel does. */
  async cliquer(label) {
    const e = (await this.entrees()).find((x) => x.label === label);
    if (!e) throw new Error(`pas d'entrée « ${label} »`);
    const m = await this.dbusmenu();
    await m.Event(e.id, "clicked", new dbus.Variant("i", 0), 0);
  }
}
