// The operator's console: reads the program's state every second and sends the operator's
// changes, over the console's JSON API. Texts from terminals and the database are only ever
// put into the page as text.
"use strict";

const REFRESH_MS = 1000;
const REPLY_WAIT_MS = 10000;
const FEED_LENGTH = 50;
const UNKNOWN_SHOWN = 100;
const HISTORY_REFRESH_MS = 60000;
const HISTORY_DAYS_SHOWN = 7;
const HOUR_MS = 3600 * 1000;

const ANSWERS = {
    PRICE: "Preço",
    NOTFOUND: "Não encontrado",
    ERROR: "Erro",
    DROPPED: "Descartada",
};
const PATHS = { plain: "simples", rule: "regra" };
const FIELD_MESSAGES = [
    [/more than (\d+) characters/, (m) => `mais de ${m[1]} caracteres`],
    [/a character the terminal cannot show/, () => "tem um caractere que o terminal não mostra"],
    [/not a whole number from 0 to 255/, () => "deve ser um número inteiro de 0 a 255"],
    [/missing, or not a text/, () => "deve ser um texto"],
];

let csrf = null;

// --- talking to the program

class SignedOut extends Error {}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// A 401 means the session ended: the page reloads to the login form. A 503 with Retry-After
// is the program busy answering a terminal: asked again after the time it names. A 403 on a
// change is a token gone stale (a sign-in in another tab): taken anew once.
async function call(method, path, body) {
    const changing = method !== "GET";
    if (changing && csrf === null) await refreshStatus();
    let tokenTaken = false;
    for (let attempt = 0; ; ++attempt) {
        const headers = {};
        if (changing) headers["X-CSRF-Token"] = csrf;
        if (body !== undefined) headers["Content-Type"] = "application/json";
        const response = await fetch(path, {
            method,
            headers,
            body: body === undefined ? undefined : JSON.stringify(body),
            credentials: "same-origin",
            cache: "no-store",
        });
        if (response.status === 401) {
            window.location.reload();
            throw new SignedOut();
        }
        if (response.status === 403 && changing && !tokenTaken) {
            tokenTaken = true;
            await refreshStatus();
            continue;
        }
        const retryAfter = Number(response.headers.get("Retry-After"));
        if (response.status !== 503 || !retryAfter || attempt >= 10) return response;
        await sleep(retryAfter * 1000);
    }
}

async function errorOf(response) {
    try {
        return (await response.json()).error || `erro ${response.status}`;
    } catch {
        return `erro ${response.status}`;
    }
}

async function getJson(path) {
    const response = await call("GET", path);
    if (!response.ok) throw new Error(await errorOf(response));
    return response.json();
}

// An action's failure is said where the action was asked for; a sign-out already reloads.
function guarded(action, say) {
    return (...args) =>
        action(...args).catch((error) => {
            if (!(error instanceof SignedOut))
                say(`Sem resposta do Precivox: ${error.message}`, "bad");
        });
}

// --- building the page: text only

function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    if (className) node.className = className;
    return node;
}

function setText(id, text) {
    const node = document.getElementById(id);
    if (node.textContent !== text) node.textContent = text;
}

// Today's moments by their time alone, older ones with their date.
function dateTime(iso) {
    if (!iso) return "—";
    const moment = new Date(iso);
    if (moment.toDateString() === new Date().toDateString())
        return moment.toLocaleTimeString("pt-BR");
    return moment.toLocaleString("pt-BR", {
        day: "2-digit",
        month: "2-digit",
        year: "numeric",
        hour: "2-digit",
        minute: "2-digit",
    });
}

function time(iso) {
    return iso ? new Date(iso).toLocaleTimeString("pt-BR") : "—";
}

function milliseconds(value) {
    if (value === null || value === undefined) return "—";
    return `${value.toLocaleString("pt-BR", { maximumFractionDigits: 1 })} ms`;
}

function answerCell(answer) {
    return element("td", ANSWERS[answer] || answer, `answer answer-${answer.toLowerCase()}`);
}

// The headers' captions beside each cell, for the narrow layout where rows become cards.
function labelCells(table, row) {
    const captions = table.tHead.rows[0].cells;
    Array.from(row.cells).forEach((cell, i) => {
        if (captions[i]) cell.dataset.label = captions[i].textContent;
    });
}

// Rebuilds a table's body only when its data changed, so that a reader's selection stays.
function fillTable(tableId, emptyId, items, rowOf) {
    const table = document.getElementById(tableId);
    const shown = JSON.stringify(items);
    if (table.dataset.shown === shown) return;
    table.dataset.shown = shown;
    const body = element("tbody");
    for (const item of items) {
        const row = rowOf(item);
        labelCells(table, row);
        body.append(row);
    }
    table.tBodies[0].replaceWith(body);
    table.hidden = items.length === 0;
    document.getElementById(emptyId).hidden = items.length !== 0;
}

// --- status and the database

async function refreshStatus() {
    const status = await getJson("/api/status");
    csrf = status.csrf;
    setText("version", status.version);
    const database = status.database;
    setText("database", database.up ? "no ar" : "fora do ar");
    document.getElementById("database").className = database.up ? "good" : "bad";
    const error = document.getElementById("database-error");
    error.hidden = !database.last_error;
    error.textContent = database.last_error ? `Último erro do banco: ${database.last_error}` : "";
    setText("terminal-count", String(status.terminals));
    for (const result of ["price", "notfound", "error", "dropped"])
        setText(`scans-${result}`, status.scans[result].toLocaleString("pt-BR"));
    setText("answering", status.answering === "immediate" ? "imediatas" : "a cada segundo");
    setText("started", dateTime(status.started));
    showTableInForce(status.discount_table);
    showHistoryKept(status.history_days);
}

// --- the terminals: rows kept by number, so that a focused button stays focused

const terminalRows = new Map();

// A cell's text with a smaller line under it, rewritten only when either changed.
function setCell(cell, text, detail) {
    const shown = `${text}\n${detail ?? ""}`;
    if (cell.dataset.shown === shown) return;
    cell.dataset.shown = shown;
    cell.replaceChildren(text);
    if (detail) cell.append(element("span", detail, "detail"));
}

function terminalRow(number) {
    const row = element("tr");
    row.dataset.terminal = number;
    const cells = {};
    for (const name of ["terminal", "address", "since", "last", "answer"])
        row.append((cells[name] = element("td", null, name)));
    const action = element("td", null, "action");
    const button = element("button", "Configuração");
    button.type = "button";
    button.setAttribute("aria-label", `Configuração do terminal ${number}`);
    button.addEventListener("click", () => askConfigurationGuarded(number));
    action.append(button);
    row.append(action);
    labelCells(document.getElementById("terminal-list"), row);
    return { row, cells };
}

function showTerminal(entry, terminal) {
    const last = terminal.last_scan;
    setCell(entry.cells.terminal, String(terminal.number));
    setCell(entry.cells.address, terminal.address);
    setCell(entry.cells.since, dateTime(terminal.connected_since));
    setCell(entry.cells.last, last ? last.barcode : "—", last ? `às ${time(last.at)}` : null);
    setCell(entry.cells.answer, last ? ANSWERS[last.answer] || last.answer : "—");
    entry.cells.answer.className = last ? `answer answer-${last.answer.toLowerCase()}` : "answer";
}

async function refreshTerminals() {
    const terminals = await getJson("/api/terminals");
    const body = document.querySelector("#terminal-list tbody");
    const listed = new Set();
    terminals.forEach((terminal, i) => {
        listed.add(terminal.number);
        if (!terminalRows.has(terminal.number))
            terminalRows.set(terminal.number, terminalRow(terminal.number));
        const entry = terminalRows.get(terminal.number);
        showTerminal(entry, terminal);
        if (body.rows[i] !== entry.row) body.insertBefore(entry.row, body.rows[i] || null);
    });
    for (const [number, entry] of terminalRows)
        if (!listed.has(number)) {
            entry.row.remove();
            terminalRows.delete(number);
        }
    document.getElementById("terminal-list").hidden = terminals.length === 0;
    document.getElementById("no-terminals").hidden = terminals.length !== 0;
}

// --- a terminal's configuration: asked, shown for editing, sent

const configuration = { terminal: null, asking: 0 };
const configFields = () => document.querySelectorAll("#config-form [data-field]");

function configMessage(text, kind) {
    const message = document.getElementById("config-message");
    message.textContent = text;
    message.className = `message ${kind || ""}`;
}

function clearFieldErrors() {
    for (const error of document.querySelectorAll("#config-form .field-error"))
        error.textContent = "";
    for (const field of configFields()) field.removeAttribute("aria-invalid");
}

// "texts[2]: more than 21 characters" goes beside the field texts[2], in Portuguese where
// the message is known.
function showFieldError(text) {
    const colon = text.indexOf(":");
    const name = colon > 0 ? text.slice(0, colon) : "";
    const field = document.querySelector(`#config-form [data-field="${CSS.escape(name)}"]`);
    if (!field) {
        configMessage(text, "bad");
        return;
    }
    const detail = text.slice(colon + 1).trim();
    const known = FIELD_MESSAGES.find(([pattern]) => pattern.test(detail));
    const error = document.querySelector(`[data-error-for="${CSS.escape(name)}"]`);
    error.textContent = known ? known[1](detail.match(known[0])) : detail;
    field.setAttribute("aria-invalid", "true");
    configMessage("Nada foi enviado: corrija o campo marcado.", "bad");
    field.focus();
}

function fillConfiguration(reply) {
    const values = {
        server: reply.server,
        client: reply.client,
        mask: reply.mask,
        display_time: String(reply.display_time),
    };
    reply.texts.forEach((text, i) => (values[`texts[${i}]`] = text));
    for (const field of configFields()) field.value = values[field.dataset.field] ?? "";
}

function editedConfiguration() {
    const value = (name) => document.querySelector(`[data-field="${name}"]`).value;
    const time = value("display_time").trim();
    return {
        server: value("server"),
        client: value("client"),
        mask: value("mask"),
        texts: [0, 1, 2, 3].map((i) => value(`texts[${i}]`)),
        display_time: /^\d+$/.test(time) ? Number(time) : time,
    };
}

async function lastReply(terminal) {
    const response = await call("GET", `/api/terminals/${terminal}/config`);
    return response.ok ? response.json() : null;
}

// Asks the terminal for its configuration and waits for a reply newer than the last one.
async function askConfiguration(terminal) {
    const asking = ++configuration.asking;
    configuration.terminal = terminal;
    document.getElementById("config-fields").disabled = true;
    setText("config-terminal", `Terminal ${terminal}`);
    clearFieldErrors();
    configMessage(`Pedindo a configuração ao terminal ${terminal}…`);
    const before = await lastReply(terminal);
    const response = await call("POST", `/api/terminals/${terminal}/config/request`);
    if (response.status === 404) return configMessage(notConnected(terminal), "bad");
    if (!response.ok) return configMessage(`Não foi pedida: ${await errorOf(response)}`, "bad");
    const deadline = Date.now() + REPLY_WAIT_MS;
    while (Date.now() < deadline) {
        await sleep(250);
        if (asking !== configuration.asking) return;
        const reply = await lastReply(terminal);
        if (reply && (!before || reply.received_at !== before.received_at)) {
            fillConfiguration(reply);
            document.getElementById("config-fields").disabled = false;
            const at = time(reply.received_at);
            configMessage(`Configuração recebida do terminal ${terminal} às ${at}: edite e salve.`);
            document.getElementById("config-server").focus();
            return;
        }
    }
    if (asking === configuration.asking)
        configMessage(`O terminal ${terminal} não respondeu em ${REPLY_WAIT_MS / 1000} s.`, "bad");
}

const askConfigurationGuarded = guarded(askConfiguration, configMessage);

function notConnected(terminal) {
    return `O terminal ${terminal} não está conectado.`;
}

async function sendConfiguration(event) {
    event.preventDefault();
    const terminal = configuration.terminal;
    if (terminal === null) return;
    clearFieldErrors();
    const path = `/api/terminals/${terminal}/config`;
    const response = await call("POST", path, editedConfiguration());
    if (response.status === 202)
        configMessage(`Configuração enviada ao terminal ${terminal}.`, "good");
    else if (response.status === 400) showFieldError(await errorOf(response));
    else if (response.status === 404) configMessage(notConnected(terminal), "bad");
    else configMessage(`Nada foi enviado: ${await errorOf(response)}`, "bad");
}

// --- the discount table in force

const discountTables = { described: new Map(), inForce: null };

// The default table is named once a price has looked it up, as the window names it.
function showTableInForce(table) {
    discountTables.inForce = table.id;
    let text = "padrão da filial";
    if (table.chosen) text = `${table.id} — ${table.description ?? ""}`;
    else if (table.id !== null)
        text += `: ${table.id} — ${discountTables.described.get(table.id) ?? ""}`;
    setText("discount-in-force", text.replace(/ — $/, ""));
    document.getElementById("discount-reset").disabled = !table.chosen;
}

async function loadDiscountTables() {
    const select = document.getElementById("discount-choice");
    try {
        const tables = await getJson("/api/discount-tables");
        select.replaceChildren(
            ...tables.map((table) => {
                const option = element("option", `${table.id} — ${table.description}`);
                option.value = table.id;
                return option;
            })
        );
        discountTables.described = new Map(tables.map((table) => [table.id, table.description]));
        if (discountTables.inForce !== null) select.value = discountTables.inForce;
        select.disabled = tables.length === 0;
        document.getElementById("discount-choose").disabled = tables.length === 0;
        discountMessage("");
    } catch (error) {
        if (error instanceof SignedOut) return;
        select.replaceChildren(element("option", "Lista indisponível"));
        document.getElementById("discount-choose").disabled = true;
        discountMessage(`A lista de tabelas não veio: ${error.message}. Tentando de novo…`, "bad");
        setTimeout(loadDiscountTables, 5000);
    }
}

function discountMessage(text, kind) {
    const message = document.getElementById("discount-message");
    message.textContent = text;
    message.className = `message ${kind || ""}`;
}

async function changeDiscountTable(method, body, done) {
    const response = await call(method, "/api/discount-table", body);
    if (!response.ok)
        return discountMessage(`A tabela não mudou: ${await errorOf(response)}`, "bad");
    showTableInForce(await response.json());
    discountMessage(done, "good");
}

const changeDiscountTableGuarded = guarded(changeDiscountTable, discountMessage);

function chooseDiscountTable(event) {
    event.preventDefault();
    const id = Number(document.getElementById("discount-choice").value);
    const done = `Tabela ${id} escolhida: as próximas respostas seguem esta tabela.`;
    changeDiscountTableGuarded("PUT", { id }, done);
}

function resetDiscountTable() {
    changeDiscountTableGuarded("DELETE", undefined, "De volta à tabela padrão da filial.");
}

// --- the scan feed and the unknown barcodes

function scanRow(scan) {
    const row = element("tr");
    const path = element("td", PATHS[scan.path] || "—", "path");
    if (scan.explanation) path.append(element("span", scan.explanation, "explanation"));
    row.append(
        element("td", time(scan.at), "when"),
        element("td", scan.terminal),
        element("td", scan.barcode, "code"),
        answerCell(scan.answer),
        element("td", scan.description ?? "—"),
        element("td", scan.price ?? "—", "number"),
        path,
        element("td", milliseconds(scan.wait_ms), "number"),
        element("td", milliseconds(scan.service_ms), "number")
    );
    return row;
}

function unknownRow(unknown) {
    const row = element("tr");
    row.dataset.barcode = unknown.barcode;
    const terminals = [...unknown.terminals].sort((a, b) => a - b).join(", ");
    const code = element("td", unknown.barcode, "code");
    if (unknown.cut)
        code.append(element("span", "longo demais: só os primeiros 64 bytes", "detail"));
    row.append(
        code,
        element("td", unknown.count, "number"),
        element("td", terminals),
        element("td", dateTime(unknown.first_seen), "when"),
        element("td", dateTime(unknown.last_seen), "when")
    );
    return row;
}

async function refreshFeed() {
    fillTable("scan-list", "no-scans", await getJson(`/api/scans?limit=${FEED_LENGTH}`), scanRow);
}

// The most scanned only, and whether there are more: one row more than shown tells.
async function refreshUnknown() {
    const unknown = await getJson(`/api/unknown-barcodes?limit=${UNKNOWN_SHOWN + 1}`);
    fillTable("unknown-list", "no-unknown", unknown.slice(0, UNKNOWN_SHOWN), unknownRow);
    document.getElementById("unknown-more").hidden = unknown.length <= UNKNOWN_SHOWN;
}

// --- the history: scans per hour over the chosen days, the terminals over them

const HISTORY_SERIES = [
    ["price", "Com preço", "#1c7a3e"],
    ["notfound", "Não encontradas", "#d98a00"],
    ["error", "Com erro", "#b3261e"],
    ["dropped", "Descartadas", "#8a94a0"],
];
const historyView = { days: null, chart: null, timer: null };

// A day of the browser's calendar as the date boxes and the API write it.
function dayText(date) {
    const two = (n) => String(n).padStart(2, "0");
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

function dayOf(text) {
    const [year, month, day] = text.split("-").map(Number);
    return new Date(year, month - 1, day);
}

function historyMessage(text, kind) {
    const message = document.getElementById("history-message");
    message.textContent = text;
    message.className = `message ${kind || ""}`;
}

// Once the status tells whether a history is kept: the section, and the period of the
// unknown barcodes, which come from it when it is.
function showHistoryKept(days) {
    if (historyView.days === days) return;
    historyView.days = days;
    document.getElementById("history-off").hidden = days !== 0;
    document.getElementById("history-kept").hidden = days === 0;
    const counted = Math.min(days, HISTORY_DAYS_SHOWN);
    const period = counted === 1 ? " (hoje)" : ` (últimos ${counted} dias)`;
    setText("unknown-period", days ? period : " (desde o início)");
    if (!days) return;
    const today = new Date();
    const first = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1 - counted);
    document.getElementById("history-from").value = dayText(first);
    document.getElementById("history-to").value = dayText(today);
    refreshHistoryGuarded();
}

// Every hour of the days, those without scans as zeros, up to the current one.
function hourlySeries(hours, from, to) {
    const start = dayOf(from).getTime();
    const end = Math.min(dayOf(to).getTime() + 24 * HOUR_MS, Date.now() + HOUR_MS);
    const slots = Math.max(1, Math.ceil((end - start) / HOUR_MS));
    const labels = [];
    for (let i = 0; i < slots; ++i) {
        const moment = new Date(start + i * HOUR_MS);
        labels.push(
            `${moment.toLocaleDateString("pt-BR", { day: "2-digit", month: "2-digit" })} ` +
                `${String(moment.getHours()).padStart(2, "0")}h`
        );
    }
    const counts = Object.fromEntries(HISTORY_SERIES.map(([key]) => [key, new Array(slots).fill(0)]));
    for (const hour of hours) {
        const slot = Math.floor((Date.parse(hour.hour) - start) / HOUR_MS);
        if (slot < 0 || slot >= slots) continue;
        for (const [key] of HISTORY_SERIES) counts[key][slot] += hour[key];
    }
    return { labels, counts };
}

function drawChart(hours, from, to) {
    const missing = typeof Chart === "undefined";
    document.getElementById("history-no-chart").hidden = !missing;
    if (missing) return;
    const { labels, counts } = hourlySeries(hours, from, to);
    const datasets = HISTORY_SERIES.map(([key, label, colour]) => ({
        label,
        data: counts[key],
        backgroundColor: colour,
        categoryPercentage: 1,
        barPercentage: 0.9,
    }));
    if (historyView.chart) {
        historyView.chart.data.labels = labels;
        historyView.chart.data.datasets = datasets;
        historyView.chart.update();
        return;
    }
    // The page's own font and muted ink for the axes and the legend.
    Chart.defaults.font.family = getComputedStyle(document.body).fontFamily;
    Chart.defaults.color = getComputedStyle(document.body).getPropertyValue("--muted").trim();
    historyView.chart = new Chart(document.getElementById("history-chart"), {
        type: "bar",
        data: { labels, datasets },
        options: {
            animation: false,
            maintainAspectRatio: false,
            interaction: { mode: "index", intersect: false },
            scales: {
                x: { stacked: true, ticks: { maxRotation: 0, autoSkipPadding: 16 } },
                y: { stacked: true, beginAtZero: true, ticks: { precision: 0 } },
            },
            plugins: { legend: { position: "bottom" } },
        },
    });
}

// "2 d 03 h", "5 h 07 min", "12 min", "40 s".
function duration(seconds) {
    const two = (n) => String(n).padStart(2, "0");
    const days = Math.floor(seconds / 86400);
    const hours = Math.floor((seconds % 86400) / 3600);
    const minutes = Math.floor((seconds % 3600) / 60);
    if (days) return `${days} d ${two(hours)} h`;
    if (hours) return `${hours} h ${two(minutes)} min`;
    if (minutes) return `${minutes} min`;
    return `${seconds} s`;
}

// A terminal without scans over the days, or connected less than half as long as the one
// connected longest (the store's hours and its nights off count alike for all of them).
function attentionOf(terminal, longest) {
    if (terminal.scans === 0) return "sem leituras";
    if (terminal.connected_seconds * 2 < longest) return "pouco conectado";
    return "";
}

function historyTerminalRow(terminal) {
    const row = element("tr");
    row.dataset.terminal = terminal.number;
    if (terminal.attention) row.className = "attention";
    row.append(
        element("td", terminal.number),
        element("td", terminal.address, "address"),
        element("td", terminal.scans.toLocaleString("pt-BR"), "number"),
        element("td", terminal.notfound.toLocaleString("pt-BR"), "number"),
        element("td", duration(terminal.connected_seconds), "number"),
        element("td", dateTime(terminal.last_seen), "when"),
        element("td", terminal.attention || "normal", terminal.attention ? "bad" : "")
    );
    return row;
}

async function refreshHistory() {
    clearTimeout(historyView.timer);
    historyView.timer = setTimeout(refreshHistoryGuarded, HISTORY_REFRESH_MS);
    const from = document.getElementById("history-from").value;
    const to = document.getElementById("history-to").value;
    if (!from || !to) return historyMessage("Escolha as duas datas.", "bad");
    if (from > to) return historyMessage("A primeira data é depois da segunda.", "bad");
    const query = `from=${from}&to=${to}`;
    document.getElementById("history-csv").href = `/api/history/scans.csv?${query}`;
    const [hours, terminals] = await Promise.all([
        getJson(`/api/history/hourly?${query}`),
        getJson(`/api/history/terminals?${query}`),
    ]);
    drawChart(hours, from, to);
    const longest = Math.max(0, ...terminals.map((terminal) => terminal.connected_seconds));
    const marked = terminals.map((terminal) => ({
        ...terminal,
        attention: attentionOf(terminal, longest),
    }));
    fillTable("history-terminals", "no-history-terminals", marked, historyTerminalRow);
    historyMessage("");
}

const refreshHistoryGuarded = guarded(refreshHistory, historyMessage);

function showHistory(event) {
    event.preventDefault();
    refreshHistoryGuarded();
}

// --- every second

async function refresh() {
    const results = await Promise.allSettled([
        refreshStatus(),
        refreshTerminals(),
        refreshFeed(),
        refreshUnknown(),
    ]);
    const failed = results.find((result) => result.status === "rejected");
    if (failed && failed.reason instanceof SignedOut) return;
    const connection = document.getElementById("connection");
    connection.textContent = failed
        ? `Sem resposta do Precivox (${failed.reason.message}); tentando de novo…`
        : `Atualizado às ${new Date().toLocaleTimeString("pt-BR")}`;
    connection.className = failed ? "connection bad" : "connection";
    setTimeout(refresh, REFRESH_MS);
}

function start() {
    const configForm = document.getElementById("config-form");
    configForm.addEventListener("submit", guarded(sendConfiguration, configMessage));
    document.getElementById("config-again").addEventListener("click", () => {
        if (configuration.terminal !== null) askConfigurationGuarded(configuration.terminal);
    });
    document.getElementById("discount-form").addEventListener("submit", chooseDiscountTable);
    document.getElementById("discount-reset").addEventListener("click", resetDiscountTable);
    document.getElementById("history-form").addEventListener("submit", showHistory);
    refresh();
    loadDiscountTables();
}

document.addEventListener("DOMContentLoaded", start);
