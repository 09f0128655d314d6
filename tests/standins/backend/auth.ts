// The authentication service under "auth/v1/": password, refresh with rotation, proof-key code
// exchange, sign-up, recovery, resend, the provider's sign-in page, the user, sign-out and the
// second factor.
import { randomBytes, randomUUID } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { base32, codeTotp, defiPkce, jetonAleatoire, json, signer } from "../commun.ts";
import { objet, texte, type Projet } from "./projet.ts";
import type { Facteur, Flot, UtilisateurStandin } from "./types.ts";

function vueUtilisateur(u: UtilisateurStandin) {
  return {
    id: u.id,
    aud: "authenticated",
    role: "authenticated",
    email: u.email,
    email_confirmed_at: u.confirme ? u.creeLe : null,
    app_metadata: { provider: u.fournisseur, providers: [u.fournisseur] },
    user_metadata: u.metadonnees,
    identities: [{ id: u.id, provider: u.fournisseur, identity_data: { email: u.email } }],
    factors: u.facteurs.map((f) => ({ id: f.id, friendly_name: f.nom, factor_type: "totp", status: f.statut })),
    created_at: u.creeLe,
  };
}

function ouvrirSessionAuth(projet: Projet, u: UtilisateurStandin, aal: "aal1" | "aal2", sessionId?: string) {
  const { options } = projet;
  const id = sessionId ?? randomUUID();
  projet.sessions.set(id, { id, userId: u.id, aal, actif: true });
  const maintenant = Math.floor(Date.now() / 1000);
  const refresh = jetonAleatoire(18);
  projet.rafraichissements.set(refresh, { sessionId: id, utilise: false });
  const access = signer(projet.secret, {
    sub: u.id,
    email: u.email,
    role: "authenticated",
    aal,
    session_id: id,
    iat: maintenant,
    exp: maintenant + options.dureeJeton,
    jti: jetonAleatoire(6),
  });
  return {
    access_token: access,
    token_type: "bearer",
    expires_in: options.dureeJeton,
    expires_at: maintenant + options.dureeJeton,
    refresh_token: refresh,
    user: vueUtilisateur(u),
  };
}

function envoyerCourriel(projet: Projet, email: string, lien: string) {
  const l = projet.courriels.get(email) ?? [];
  l.push(lien);
  projet.courriels.set(email, l);
}

function nouveauFlot(projet: Projet, u: UtilisateurStandin, defi: string, type: Flot["type"], retour: string): string {
  const code = randomUUID();
  projet.flots.set(code, { userId: u.id, defi, type, utilise: false });
  const sep = retour.includes("?") ? "&" : "?";
  return `${retour}${sep}code=${code}`;
}

const erreurAuth = (res: ServerResponse, statut: number, code: string, msg: string) =>
  json(res, statut, { code: statut, error_code: code, msg });

export async function routeAuth(
  projet: Projet,
  req: IncomingMessage,
  res: ServerResponse,
  chemin: string,
  q: URLSearchParams,
  corps: unknown,
) {
  const { utilisateurs, sessions, rafraichissements, flots, defisFacteurs, options } = projet;
  const b = objet(corps);
  const m = req.method;
  if (chemin === "token" && m === "POST") {
    const type = q.get("grant_type");
    if (type === "password") {
      const u = projet.parEmail(texte(b.email).toLowerCase());
      if (!u || u.motDePasse !== b.password) return erreurAuth(res, 400, "invalid_credentials", "Invalid login credentials");
      if (!u.confirme) return erreurAuth(res, 400, "email_not_confirmed", "Email not confirmed");
      return json(res, 200, ouvrirSessionAuth(projet, u, "aal1"));
    }
    if (type === "refresh_token") {
      const r = rafraichissements.get(texte(b.refresh_token));
      if (!r) return erreurAuth(res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      const s = sessions.get(r.sessionId);
      if (!s || !s.actif)
        return erreurAuth(res, 400, "session_not_found", "Session from session_id claim in JWT does not exist");
      if (r.utilise) {
        s.actif = false;
        return erreurAuth(res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
      }
      r.utilise = true;
      return json(res, 200, ouvrirSessionAuth(projet, utilisateurs.get(s.userId)!, s.aal, s.id));
    }
    if (type === "pkce") {
      const f = flots.get(texte(b.auth_code));
      if (!f || f.utilise)
        return erreurAuth(res, 404, "flow_state_not_found", "invalid flow state, no valid flow state found");
      if (defiPkce(texte(b.code_verifier)) !== f.defi)
        return erreurAuth(res, 403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
      f.utilise = true;
      const u = utilisateurs.get(f.userId)!;
      u.confirme = true;
      return json(res, 200, ouvrirSessionAuth(projet, u, "aal1"));
    }
    return erreurAuth(res, 400, "validation_failed", "unsupported_grant_type");
  }
  if (chemin === "signup" && m === "POST") {
    const email = texte(b.email).trim().toLowerCase();
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email))
      return erreurAuth(res, 400, "email_address_invalid", "Email address is invalid");
    if (texte(b.password).length < 8)
      return erreurAuth(res, 422, "weak_password", "Password should be at least 8 characters.");
    const existant = projet.parEmail(email);
    if (existant) return json(res, 200, { id: randomUUID(), email, identities: [] });
    const u = projet.creerUtilisateur({ email, motDePasse: texte(b.password), confirme: options.confirmationAuto });
    u.metadonnees = objet(b.data);
    if (options.confirmationAuto) return json(res, 200, ouvrirSessionAuth(projet, u, "aal1"));
    envoyerCourriel(projet, email, nouveauFlot(projet, u, texte(b.code_challenge), "signup", q.get("redirect_to") ?? ""));
    return json(res, 200, vueUtilisateur(u));
  }
  if (chemin === "recover" && m === "POST") {
    const u = projet.parEmail(texte(b.email).trim().toLowerCase());
    if (u)
      envoyerCourriel(
        projet,
        u.email,
        nouveauFlot(projet, u, texte(b.code_challenge), "recovery", q.get("redirect_to") ?? ""),
      );
    return json(res, 200, {});
  }
  if (chemin === "resend" && m === "POST") {
    const u = projet.parEmail(texte(b.email).trim().toLowerCase());
    if (u && !u.confirme) {
      const ancien = [...flots.entries()].reverse().find(([, f]) => f.userId === u.id && f.type === "signup");
      if (ancien)
        envoyerCourriel(projet, u.email, nouveauFlot(projet, u, ancien[1].defi, "signup", "kestrava2://auth-callback"));
    }
    return json(res, 200, {});
  }
  if (chemin === "authorize" && m === "GET") {
    // The provider's consent, accepted at once for a fixed test account.
    const email = "google.test@exemple.fr";
    const u =
      projet.parEmail(email) ??
      Object.assign(projet.creerUtilisateur({ email, motDePasse: jetonAleatoire() }), { fournisseur: "google" });
    const lien = nouveauFlot(projet, u, q.get("code_challenge") ?? "", "oauth", q.get("redirect_to") ?? "");
    res.writeHead(302, { Location: lien }).end();
    return;
  }

  const p = projet.porteur(req);
  if (!p) return erreurAuth(res, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
  if (chemin === "user" && m === "GET") return json(res, 200, vueUtilisateur(p.u));
  if (chemin === "user" && m === "PUT") {
    if (typeof b.password === "string") {
      if (b.password.length < 8) return erreurAuth(res, 422, "weak_password", "Password should be at least 8 characters.");
      if (b.password === p.u.motDePasse)
        return erreurAuth(res, 422, "same_password", "New password should be different from the old password.");
      p.u.motDePasse = b.password;
    }
    if (b.data) p.u.metadonnees = { ...p.u.metadonnees, ...objet(b.data) };
    return json(res, 200, vueUtilisateur(p.u));
  }
  if (chemin === "logout" && m === "POST") {
    p.s.actif = false;
    res.writeHead(204).end();
    return;
  }
  if (chemin === "factors" && m === "POST") {
    if (p.u.facteurs.length >= 10)
      return erreurAuth(res, 422, "too_many_enrolled_mfa_factors", "Maximum number of verified factors reached");
    const f: Facteur = {
      id: randomUUID(),
      secret: base32(randomBytes(20)),
      statut: "unverified",
      nom: texte(b.friendly_name),
    };
    p.u.facteurs.push(f);
    const uri = `otpauth://totp/${encodeURIComponent(texte(b.issuer))}:${encodeURIComponent(p.u.email)}?secret=${f.secret}&issuer=${encodeURIComponent(texte(b.issuer))}`;
    return json(res, 200, {
      id: f.id,
      type: "totp",
      friendly_name: f.nom,
      totp: { qr_code: `data:image/svg+xml;utf-8,<svg xmlns="http://www.w3.org/2000/svg"/>`, secret: f.secret, uri },
    });
  }
  const mf = /^factors\/([^/]+)(?:\/(challenge|verify))?$/.exec(chemin);
  if (mf) {
    const f = p.u.facteurs.find((x) => x.id === mf[1]);
    if (!f) return erreurAuth(res, 404, "mfa_factor_not_found", "Factor not found");
    if (!mf[2] && m === "DELETE") {
      p.u.facteurs = p.u.facteurs.filter((x) => x !== f);
      return json(res, 200, { id: f.id });
    }
    if (mf[2] === "challenge" && m === "POST") {
      const id = randomUUID();
      defisFacteurs.set(id, { facteurId: f.id, expire: Date.now() + 300000 });
      return json(res, 200, { id, type: "totp", expires_at: Math.floor(Date.now() / 1000) + 300 });
    }
    if (mf[2] === "verify" && m === "POST") {
      const d = defisFacteurs.get(texte(b.challenge_id));
      if (!d || d.facteurId !== f.id) return erreurAuth(res, 404, "mfa_factor_not_found", "Challenge not found");
      if (d.expire < Date.now()) return erreurAuth(res, 422, "mfa_challenge_expired", "Challenge expired");
      const code = texte(b.code);
      const valides = [-30000, 0, 30000].map((dt) => codeTotp(f.secret, Date.now() + dt));
      if (!valides.includes(code)) return erreurAuth(res, 422, "mfa_verification_failed", "Invalid TOTP code entered");
      defisFacteurs.delete(texte(b.challenge_id));
      f.statut = "verified";
      p.s.actif = false;
      return json(res, 200, ouvrirSessionAuth(projet, p.u, "aal2"));
    }
  }
  return json(res, 404, { code: 404, msg: "Not found" });
}
