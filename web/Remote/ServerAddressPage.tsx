// The phone shell's first screen: the address of the control room's server,
// as the connect dialog shows it. Stored, then the page loads again.
import { useState, type FormEvent } from "react";
import { storeServerBase } from "../live/serverBase";
import { LogoMark } from "../render/LogoMark";
import { Button, Field } from "../ui";
import { AddressPrefill, addressWithPort } from "./remote";
import "./Remote.css";

export interface ServerAddressPageProps {
  /** How the page loads again once the address is stored. */
  reload?: () => void;
}

export function ServerAddressPage({ reload = () => location.reload() }: ServerAddressPageProps) {
  const [address, setAddress] = useState(AddressPrefill);

  const connect = (event: FormEvent) => {
    event.preventDefault();
    storeServerBase(addressWithPort(address));
    reload();
  };

  return (
    <main className="rm-address" data-testid="server-address-page">
      <LogoMark size={64} />
      <h1 className="rm-address-title">Corvela Remote</h1>
      <p className="rm-address-help">Saisissez l'adresse affichée dans la régie (bouton « Connecter un mobile »), sur le même Wi-Fi.</p>
      <form className="rm-address-form" onSubmit={connect}>
        <Field
          className="rm-address-field"
          type="url"
          inputMode="url"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          enterKeyHint="go"
          aria-label="Adresse du serveur"
          value={address}
          onChange={(event) => setAddress(event.target.value)}
          data-testid="server-address"
        />
        <Button type="submit" variant="primary" className="rm-address-submit" data-testid="server-address-submit">
          Se connecter
        </Button>
      </form>
    </main>
  );
}
