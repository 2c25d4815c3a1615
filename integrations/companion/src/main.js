// The Corvela module for Companion: drives the show through the open HTTP API and follows
// it through the pushed record, so that no button ever polls.
import { InstanceBase, InstanceStatus, runEntrypoint } from "@companion-module/base";
import { post } from "./api.js";
import { actionDefinitions, feedbackDefinitions, FeedbackTests, presetDefinitions } from "./definitions.js";
import { FeedLink } from "./link.js";
import { clearedVariables, formatClock, stopwatchSeconds, formatStopwatch, VariableDefinitions, variablesOf } from "./record.js";
import { targetOf } from "./target.js";

export class CorvelaInstance extends InstanceBase {
  async init(config) {
    this.record = null;
    this.skew = 0;  // server clock minus ours, from the last record
    this.link = null;
    this.setVariableDefinitions(VariableDefinitions);
    this.setFeedbackDefinitions(feedbackDefinitions(() => this.record));
    this.setPresetDefinitions(presetDefinitions());
    // The stopwatch and the clock move between records: one tick a second, nothing asked of the server.
    this.ticker = setInterval(() => this.tick(), 1000);
    await this.configUpdated(config);
  }

  async destroy() {
    clearInterval(this.ticker);
    this.link?.stop();
    this.link = null;
  }

  getConfigFields() {
    return [
      { type: "static-text", id: "about", width: 12, label: "", value: "Un serveur Corvela du réseau local (adresse et port), ou un espace hébergé par son lien avec sa clé." },
      { type: "textinput", id: "host", label: "Adresse du serveur", width: 8, default: "127.0.0.1" },
      { type: "number", id: "port", label: "Port", width: 4, min: 1, max: 65535, default: 8080 },
      { type: "textinput", id: "link", label: "Lien d'un espace hébergé (remplace l'adresse ; clé télécommande pour piloter)", width: 12, default: "" },
    ];
  }

  async configUpdated(config) {
    this.config = config;
    this.link?.stop();
    this.link = null;
    this.forget();
    const target = targetOf(config);
    if ("error" in target) {
      this.target = null;
      this.updateStatus(InstanceStatus.BadConfig, target.error);
      this.setActionDefinitions(actionDefinitions(() => Promise.reject(new Error(target.error))));
      return;
    }
    this.target = target;
    this.setActionDefinitions(actionDefinitions((path, body) => this.send(path, body)));
    this.updateStatus(InstanceStatus.Connecting);
    this.link = new FeedLink(target, {
      record: (record) => this.take(record),
      lost: (reason, refused) => {
        this.forget();
        this.updateStatus(refused ? InstanceStatus.BadConfig : InstanceStatus.ConnectionFailure, reason);
      },
    });
  }

  async send(path, body) {
    try {
      await post(this.target, path, body);
    } catch (error) {
      this.log("warn", `Commande ${path} refusée : ${error.message}`);
      throw error;
    }
  }

  take(record) {
    const first = this.record === null;
    this.record = record;
    if (typeof record.at === "number") this.skew = record.at - Date.now();
    this.setVariableValues(variablesOf(record, Date.now() + this.skew));
    this.checkFeedbacks(...Object.keys(FeedbackTests));
    if (first) this.updateStatus(InstanceStatus.Ok);
  }

  // The server is away: nothing shown may pretend to be live.
  forget() {
    this.record = null;
    this.setVariableValues(clearedVariables());
    this.checkFeedbacks(...Object.keys(FeedbackTests));
  }

  tick() {
    if (!this.record) return;
    const now = Date.now() + this.skew;
    const values = { clock: formatClock(now) };
    if (this.record.stopwatchRunning) {
      const seconds = stopwatchSeconds(this.record, now);
      values.stopwatch = formatStopwatch(seconds);
      values.stopwatch_seconds = seconds;
    }
    this.setVariableValues(values);
  }
}

runEntrypoint(CorvelaInstance, []);
