"use strict";
// A browser as a price-checker terminal: the line protocol over the screens' WebSocket, one
// line per message.
(() => {
    const kMaxTerminal = 2147483647;
    const kMaxLine = 1023;
    const kDefaultSeconds = 5;
    const kFirstPause = 500;
    const kLongestPause = 10000;
    const kIdleText = "Consulte o preço aqui";

    const element = (id) => document.getElementById(id);
    const view = {
        status: element("status"),
        setup: element("setup"),
        number: element("number"),
        setupMessage: element("setup-message"),
        idle: element("idle"),
        idleFirst: element("idle-first"),
        idleSecond: element("idle-second"),
        answer: element("answer"),
        description: element("description"),
        price: element("price"),
        manual: element("manual"),
        barcode: element("barcode"),
        changeNumber: element("change-number"),
    };

    // A browser that keeps nothing (private windows, storage turned off) still works for
    // this visit.
    const kept = {
        get(key) {
            try {
                return localStorage.getItem(key);
            } catch {
                return null;
            }
        },
        set(key, value) {
            try {
                localStorage.setItem(key, value);
            } catch {
                // kept for this visit only
            }
        },
    };

    function terminalNumber(text) {
        if (!/^[1-9][0-9]{0,9}$/.test(text))
            return null;
        const number = Number(text);
        return number <= kMaxTerminal ? number : null;
    }

    const isLatin1 = (text) => /^[\u0000-\u00ff]*$/.test(text);

    // The eight values of SETCONFIG, per terminal number: what GETCONFIG is answered with.
    const configKey = (number) => `precivox.config.${number}`;
    const emptyConfig = () => ({ server: "", client: "", mask: "", texts: ["", "", "", ""], time: 0 });

    function loadConfig(number) {
        try {
            const stored = JSON.parse(kept.get(configKey(number)));
            if (stored && Array.isArray(stored.texts) && stored.texts.length === 4)
                return { ...emptyConfig(), ...stored };
        } catch {
            // a damaged entry is as none
        }
        return emptyConfig();
    }

    let number = null;
    let config = emptyConfig();
    let socket = null;
    let welcomed = false;
    let refusal = null;
    let pause = kFirstPause;
    let reconnectTimer = null;
    let screenTimer = null;

    const displayMs = () => (config.time || kDefaultSeconds) * 1000;

    function showStatus(text, kind) {
        view.status.textContent = text;
        view.status.className = kind;
        view.status.hidden = false;
    }

    function hideStatus() {
        view.status.hidden = true;
    }

    function showOnly(section, bodyClass) {
        for (const candidate of [view.setup, view.idle, view.answer])
            candidate.hidden = candidate !== section;
        document.body.className = bodyClass;
    }

    // Texts 1 and 2, then 3 and 4 when they say anything, in turn.
    function idlePairs() {
        const texts = config.texts;
        const pairs = [
            [texts[0], texts[1]],
            [texts[2], texts[3]],
        ].filter((pair) => pair.some((text) => text.trim() !== ""));
        return pairs.length > 0 ? pairs : [[kIdleText, ""]];
    }

    function showIdle(pairIndex = 0) {
        clearTimeout(screenTimer);
        const pairs = idlePairs();
        const [first, second] = pairs[pairIndex % pairs.length];
        view.idleFirst.textContent = first;
        view.idleSecond.textContent = second;
        showOnly(view.idle, "idle");
        if (pairs.length > 1)
            screenTimer = setTimeout(() => showIdle(pairIndex + 1), displayMs());
    }

    function showAnswer(kind, description, price = "") {
        clearTimeout(screenTimer);
        view.description.textContent = description;
        view.price.textContent = price;
        view.price.hidden = price === "";
        showOnly(view.answer, kind);
        screenTimer = setTimeout(() => showIdle(), displayMs());
    }

    function showSetup(message) {
        clearTimeout(screenTimer);
        view.manual.hidden = true;
        view.number.value = number ?? "";
        view.setupMessage.textContent = message ?? "";
        view.setupMessage.hidden = !message;
        hideStatus();
        showOnly(view.setup, "setup");
        view.number.focus();
    }

    function refusalText(reason) {
        switch (reason) {
        case "number in use":
            return `O terminal ${number} já está conectado em outro aparelho.`;
        case "not allowed":
            return `Este aparelho não tem permissão para ser o terminal ${number}.`;
        case "full":
            return "O servidor não aceita mais terminais agora.";
        default:
            return `O servidor recusou o terminal ${number}: ${reason}.`;
        }
    }

    function configLine() {
        const fields = [location.hostname, config.client, config.mask, ...config.texts, config.time];
        return `CONFIG ${fields.join("\t")}`;
    }

    function keepConfig(fields) {
        if (fields.length !== 8 || !/^[0-9]{1,3}$/.test(fields[7]) || Number(fields[7]) > 255)
            return;
        const [server, client, mask, ...rest] = fields;
        config = { server, client, mask, texts: rest.slice(0, 4), time: Number(fields[7]) };
        kept.set(configKey(number), JSON.stringify(config));
        if (!view.idle.hidden)
            showIdle();
    }

    function received(line) {
        const space = line.indexOf(" ");
        const command = space < 0 ? line : line.slice(0, space);
        const rest = space < 0 ? "" : line.slice(space + 1);
        switch (command) {
        case "WELCOME":
            welcomed = true;
            refusal = null;
            pause = kFirstPause;
            view.changeNumber.hidden = true;
            hideStatus();
            break;
        case "PRICE": {
            const tab = rest.indexOf("\t");
            if (tab < 0)
                showAnswer("price", rest);
            else
                showAnswer("price", rest.slice(0, tab), rest.slice(tab + 1));
            break;
        }
        case "NOTFOUND":
            showAnswer("notfound", "Produto não encontrado");
            break;
        case "GETCONFIG":
            socket.send(configLine());
            break;
        case "SETCONFIG":
            keepConfig(rest.split("\t"));
            break;
        case "ERROR":
            if (!welcomed) {
                refusal = refusalText(rest);
                showStatus(refusal, "refused");
                view.changeNumber.hidden = false;
            } else if (rest === "bad text") {
                showAnswer("refused", "Código inválido");
            }
            break;
        default: // ALIVE needs no answer
            break;
        }
    }

    function connect() {
        clearTimeout(reconnectTimer);
        const scheme = location.protocol === "https:" ? "wss:" : "ws:";
        const opened = new WebSocket(`${scheme}//${location.host}/socket`);
        socket = opened;
        welcomed = false;
        opened.onopen = () => opened.send(`HELLO ${number}`);
        opened.onmessage = (event) => {
            if (socket === opened)
                received(String(event.data));
        };
        opened.onclose = () => {
            if (socket === opened)
                lost();
        };
    }

    // Tried again with growing pauses; a refusal stays on screen meanwhile.
    function lost() {
        socket = null;
        welcomed = false;
        if (refusal === null)
            showStatus("Sem conexão com o servidor. Tentando de novo…", "offline");
        reconnectTimer = setTimeout(connect, pause);
        pause = Math.min(pause * 2, kLongestPause);
    }

    function disconnect() {
        clearTimeout(reconnectTimer);
        const closing = socket;
        socket = null;
        welcomed = false;
        if (closing)
            closing.close();
    }

    function scan(barcode) {
        if (barcode === "")
            return;
        if (!isLatin1(barcode) || `SCAN ${barcode}`.length > kMaxLine) {
            showAnswer("refused", "Código inválido");
            return;
        }
        if (!welcomed || socket.readyState !== WebSocket.OPEN) {
            showAnswer("offline", "Sem conexão");
            return;
        }
        socket.send(`SCAN ${barcode}`);
        showAnswer("waiting", "Consultando…");
    }

    function start(chosen) {
        disconnect();
        number = chosen;
        refusal = null;
        pause = kFirstPause;
        kept.set("precivox.terminal", String(number));
        config = loadConfig(number);
        view.changeNumber.hidden = true;
        view.manual.hidden = false;
        hideStatus();
        showIdle();
        keepFocus();
        connect();
    }

    // The scanner types wherever the focus is: it stays in the barcode field, whatever was
    // touched.
    function keepFocus() {
        if (!view.manual.hidden && document.activeElement !== view.barcode)
            view.barcode.focus({ preventScroll: true });
    }

    // The focus kept for a scanner opens no on-screen keyboard; a touch on the field itself
    // does, until the barcode typed there is sent.
    view.barcode.addEventListener("pointerdown", () => {
        view.barcode.inputMode = "text";
    });
    view.barcode.addEventListener("blur", () => {
        view.barcode.inputMode = "none";
        setTimeout(keepFocus, 0);
    });
    document.addEventListener("pointerup", keepFocus);
    // Keys that reached the page outside the field (the window itself just focused) still
    // go to it.
    document.addEventListener("keydown", (event) => {
        if (view.manual.hidden || event.target instanceof HTMLInputElement)
            return;
        if (event.key === "Enter") {
            event.preventDefault();
            view.manual.requestSubmit();
        } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
            event.preventDefault();
            view.barcode.value += event.key;
        }
        keepFocus();
    });

    view.manual.addEventListener("submit", (event) => {
        event.preventDefault();
        const barcode = view.barcode.value;
        view.barcode.value = "";
        if (view.barcode.inputMode !== "none")
            view.barcode.blur(); // the keyboard goes; the focus comes back
        scan(barcode);
    });

    view.setup.addEventListener("submit", (event) => {
        event.preventDefault();
        const chosen = terminalNumber(view.number.value.trim());
        if (chosen === null)
            showSetup(`Digite um número de 1 a ${kMaxTerminal}.`);
        else
            start(chosen);
    });

    view.changeNumber.addEventListener("click", () => {
        disconnect();
        history.replaceState(null, "", location.pathname);
        showSetup();
    });

    const asked = new URLSearchParams(location.search).get("terminal");
    const chosen = terminalNumber(asked ?? kept.get("precivox.terminal") ?? "");
    if (chosen !== null)
        start(chosen);
    else if (asked !== null)
        showSetup(`O endereço traz um número de terminal inválido: ${asked}.`);
    else
        showSetup();
})();
