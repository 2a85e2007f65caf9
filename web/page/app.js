"use strict";
// The remote's page: the session's groups and machines, each channel's
// mute, gain fader, delay and polarity, and meters; the equaliser of an
// input or a group. Everything travels as
// the remote control's addresses over one WebSocket; what the application
// sends is drawn once per animation frame, and a fader being dragged sends
// its latest place once per frame.
(function () {
    const LeaseSeconds = 60;
    const GroupCount = 12;
    const ChannelValues = "{mute,gain,delay,polarity}";
    let socket = null;
    let readOnly = false;
    const machines = new Map();   // handle -> { card, strips: Map(key -> strip) }
    const groups = new Map();     // number -> strip
    const incoming = [];
    const outgoing = new Map();   // address -> values, the latest of this frame
    let frameAsked = false;

    function send(address, values) {
        if (socket && socket.readyState === WebSocket.OPEN)
            socket.send(JSON.stringify({ a: address, v: values || [] }));
    }

    function sendSoon(address, values) {
        outgoing.set(address, values);
        askFrame();
    }

    function askFrame() {
        if (!frameAsked) {
            frameAsked = true;
            window.requestAnimationFrame(frame);
        }
    }

    function frame() {
        frameAsked = false;
        for (const [address, values] of outgoing)
            send(address, values);
        outgoing.clear();
        const updates = incoming.splice(0, incoming.length);
        for (const [address, values] of updates)
            apply(address, values);
        // One new curve per frame at most, however many settings changed.
        if (eq.stale && eq.curveAddress) {
            eq.stale = false;
            send(eq.curveAddress);
        }
    }

    function subscribeAll() {
        const patterns = [
            "/vossa/machines",
            "/vossa/machine/*/{in,out}/*/" + ChannelValues,
            "/vossa/machine/*/{in,out}/*/gain/norm",
            "/vossa/machine/*/{in,out}/*/meter",
            "/vossa/group/*/{name,mute,gain,delay,polarity}",
            "/vossa/group/*/gain/norm"
        ];
        for (const pattern of patterns)
            send("/vossa/subscribe", [pattern, LeaseSeconds]);
    }

    function askMachine(handle) {
        send("/vossa/machine/" + handle + "/{in,out}/*/" + ChannelValues);
        send("/vossa/machine/" + handle + "/{in,out}/*/gain/norm");
    }

    function askGroups() {
        for (let n = 1; n <= GroupCount; ++n) {
            for (const path of ["name", "mute", "gain", "gain/norm", "delay", "polarity"])
                send("/vossa/group/" + n + "/" + path);
        }
    }

    function element(tag, className, text) {
        const e = document.createElement(tag);
        if (className)
            e.className = className;
        if (text !== undefined)
            e.textContent = text;
        return e;
    }

    // One channel: its mute, fader, value, delay and polarity, writing under `base`.
    function makeStrip(base, label, id, openEq) {
        const strip = element("div", "strip");
        strip.id = id;
        strip.base = base;
        strip.appendChild(element("span", "label", label));
        if (openEq) {
            const eq = element("button", "eqbutton", "EQ");
            eq.id = id + "-eq";
            eq.addEventListener("click", openEq);
            strip.appendChild(eq);
        }
        const mute = element("button", "mute", "Mute");
        mute.id = id + "-mute";
        mute.addEventListener("click", function () {
            send(base + "/mute", [!mute.classList.contains("on")]);
        });
        strip.appendChild(mute);
        const fader = element("div", "fader");
        fader.id = id + "-fader";
        const fill = element("div", "fill");
        const meter = element("div", "meter");
        const thumb = element("div", "thumb");
        fader.append(fill, meter, thumb);
        strip.appendChild(fader);
        const value = element("span", "value", "");
        value.id = id + "-gain";
        strip.appendChild(value);
        const delay = element("input", "delay");
        delay.id = id + "-delay";
        delay.inputMode = "decimal";
        delay.addEventListener("change", function () {
            const ms = parseFloat(delay.value);
            if (isFinite(ms))
                send(base + "/delay", [ms]);
        });
        strip.appendChild(delay);
        const polarity = element("button", "pol", "Ø");
        polarity.id = id + "-polarity";
        polarity.title = "Polarity";
        polarity.addEventListener("click", function () {
            send(base + "/polarity", [!polarity.classList.contains("on")]);
        });
        strip.appendChild(polarity);
        strip.controls = { mute: mute, fader: fader, fill: fill, thumb: thumb, meter: meter, value: value, delay: delay, polarity: polarity };
        strip.dragging = false;
        strip.heldUntil = 0;
        setPlace(strip, 0);
        fader.addEventListener("pointerdown", function (event) {
            if (readOnly)
                return;
            fader.setPointerCapture(event.pointerId);
            strip.dragging = true;
            drag(strip, event);
        });
        fader.addEventListener("pointermove", function (event) {
            if (strip.dragging)
                drag(strip, event);
        });
        const release = function () {
            strip.dragging = false;
            // The application's own echo of the last steps may still come: it is not drawn for a moment.
            strip.heldUntil = performance.now() + 400;
        };
        fader.addEventListener("pointerup", release);
        fader.addEventListener("pointercancel", release);
        setReadOnlyOn(strip);
        return strip;
    }

    function drag(strip, event) {
        const box = strip.controls.fader.getBoundingClientRect();
        const place = Math.min(1, Math.max(0, 1 - (event.clientY - box.top) / box.height));
        setPlace(strip, place);
        sendSoon(strip.base + "/gain/norm", [place]);
    }

    function setPlace(strip, place) {
        strip.controls.fill.style.height = (place * 100) + "%";
        strip.controls.thumb.style.bottom = (place * 100) + "%";
        strip.place = place;
    }

    function setReadOnlyOn(strip) {
        const c = strip.controls;
        c.mute.disabled = readOnly;
        c.delay.disabled = readOnly;
        c.polarity.disabled = readOnly;
    }

    function machineCard(handle) {
        let machine = machines.get(handle);
        if (!machine) {
            const card = element("article", "card");
            card.id = "machine-" + handle;
            const title = element("h2");
            title.append(element("span", "name", String(handle)), element("span", "state", ""));
            card.appendChild(title);
            const strips = element("div", "strips");
            card.appendChild(strips);
            machine = { card: card, title: title, stripsBox: strips, strips: new Map(), asked: false };
            machines.set(handle, machine);
            const list = document.getElementById("machines");
            const after = Array.from(list.children).find(function (c) { return Number(c.id.slice(8)) > handle; });
            list.insertBefore(card, after || null);
        }
        return machine;
    }

    function channelStrip(handle, kind, number) {
        const machine = machineCard(handle);
        const key = kind + number;
        let strip = machine.strips.get(key);
        if (!strip) {
            strip = makeStrip("/vossa/machine/" + handle + "/" + kind + "/" + number,
                (kind === "in" ? "In " : "Out ") + number, "m" + handle + "-" + kind + number,
                kind === "in" ? function () {
                    openEq("/vossa/machine/" + handle + "/in/" + number, "/vossa/web/eq/" + handle + "/" + number,
                        machine.title.querySelector(".name").textContent + " · In " + number);
                } : null);
            strip.order = (kind === "in" ? 0 : 100) + number;
            machine.strips.set(key, strip);
            const after = Array.from(machine.stripsBox.children).find(function (s) { return s.order > strip.order; });
            machine.stripsBox.insertBefore(strip, after || null);
        }
        return strip;
    }

    function groupStrip(number) {
        let strip = groups.get(number);
        if (!strip) {
            const card = element("article", "card");
            card.id = "group-" + number;
            const title = element("h2");
            title.append(element("span", "name", "Group " + number));
            card.appendChild(title);
            strip = makeStrip("/vossa/group/" + number, "Group", "g" + number, function () {
                openEq("/vossa/group/" + number, "/vossa/web/eq/group/" + number,
                    card.querySelector(".name").textContent);
            });
            strip.card = card;
            strip.order = number;
            card.appendChild(strip);
            groups.set(number, strip);
            const list = document.getElementById("groups");
            const after = Array.from(list.children).find(function (c) { return Number(c.id.slice(6)) > number; });
            list.insertBefore(card, after || null);
        }
        return strip;
    }

    function setValue(strip, path, values) {
        const c = strip.controls;
        const v = values[0];
        if (path === "mute")
            c.mute.classList.toggle("on", v === true);
        else if (path === "polarity")
            c.polarity.classList.toggle("on", v === true);
        else if (path === "gain")
            c.value.textContent = (Math.round(v * 10) / 10).toFixed(1) + " dB";
        else if (path === "gain/norm") {
            if (!strip.dragging && performance.now() > strip.heldUntil)
                setPlace(strip, v);
        } else if (path === "delay") {
            if (document.activeElement !== c.delay)
                c.delay.value = (Math.round(v * 100) / 100).toString();
        } else if (path === "meter") {
            // -60 dB to 0 dB along the fader's height.
            const place = Math.min(1, Math.max(0, (v + 60) / 60));
            c.meter.style.height = (place * 100) + "%";
        }
    }

    // The equaliser of one input or group: the curve and the cells' places
    // come from the application (its graph's response code) after every
    // change of a cell or a shelf.
    const eq = { base: "", curveAddress: "", stale: false, dragging: -1, gainMin: -18, gainMax: 18, cells: [] };
    const EqWidth = 1000;
    const EqHeight = 400;
    const svgNs = "http://www.w3.org/2000/svg";

    function eqY(db) {
        return (eq.gainMax - db) / (eq.gainMax - eq.gainMin) * EqHeight;
    }

    function eqPatterns() {
        return [eq.base + "/eq/*/{freq,gain,width}", eq.base + "/low_shelf/*/{freq,slope,gain}",
            eq.base + "/fir_high_shelf/{freq,gain,enable}"];
    }

    function isEqAddress(address) {
        return eq.base !== "" && address.startsWith(eq.base + "/")
            && /^(eq|low_shelf|fir_high_shelf)\//.test(address.slice(eq.base.length + 1));
    }

    // `base`: the channel's or group's addresses; `curveAddress`: where its curve is asked.
    function openEq(base, curveAddress, title) {
        closeEq();
        eq.base = base;
        eq.curveAddress = curveAddress;
        document.getElementById("eqTitle").textContent = "EQ · " + title;
        const section = document.getElementById("eq");
        section.hidden = false;
        section.scrollIntoView({ block: "start" });
        // The curve brings the cells' places; the subscriptions, each change after.
        for (const pattern of eqPatterns())
            send("/vossa/subscribe", [pattern, LeaseSeconds]);
        send(eq.curveAddress);
    }

    function closeEq() {
        if (!eq.base)
            return;
        for (const pattern of eqPatterns())
            send("/vossa/unsubscribe", [pattern]);
        eq.base = "";
        eq.curveAddress = "";
        document.getElementById("eq").hidden = true;
        // The next one has a curve and cells of its own: nothing of this one shows under its title.
        document.getElementById("eqCells").textContent = "";
        document.getElementById("eqCurve").setAttribute("d", "");
    }

    function drawGrid() {
        const grid = document.getElementById("eqGrid");
        grid.textContent = "";
        for (let db = Math.ceil(eq.gainMin / 6) * 6; db <= eq.gainMax; db += 6) {
            const line = document.createElementNS(svgNs, "line");
            line.setAttribute("x1", 0);
            line.setAttribute("x2", EqWidth);
            line.setAttribute("y1", eqY(db));
            line.setAttribute("y2", eqY(db));
            if (db === 0)
                line.setAttribute("class", "zero");
            grid.appendChild(line);
        }
    }

    function drawEq(curve) {
        eq.gainMin = curve.gainMin;
        eq.gainMax = curve.gainMax;
        drawGrid();
        let d = "";
        for (const [x, db] of curve.points)
            d += (d ? " L" : "M") + (x * EqWidth).toFixed(1) + " " + eqY(db).toFixed(1);
        document.getElementById("eqCurve").setAttribute("d", d);
        const box = document.getElementById("eqCells");
        curve.cells.forEach(function (cell, k) {
            let disc = document.getElementById("eqCell" + (k + 1));
            if (!disc) {
                disc = document.createElementNS(svgNs, "g");
                disc.id = "eqCell" + (k + 1);
                const circle = document.createElementNS(svgNs, "circle");
                circle.setAttribute("r", 22);
                const label = document.createElementNS(svgNs, "text");
                label.textContent = String(k + 1);
                disc.append(circle, label);
                box.appendChild(disc);
                disc.addEventListener("pointerdown", function (event) {
                    if (readOnly)
                        return;
                    event.preventDefault();
                    document.getElementById("eqGraph").setPointerCapture(event.pointerId);
                    eq.dragging = k;
                });
            }
            if (eq.dragging !== k)
                placeCell(disc, cell[0], cell[1]);
        });
    }

    function placeCell(disc, x, db) {
        // The graph stretches to its box: the disc is squeezed back to a circle.
        const box = document.getElementById("eqGraph").getBoundingClientRect();
        const squeeze = box.width > 0 && box.height > 0 ? (box.width / EqWidth) / (box.height / EqHeight) : 1;
        disc.setAttribute("transform", "translate(" + (x * EqWidth).toFixed(1) + " " + eqY(db).toFixed(1)
            + ") scale(1 " + squeeze.toFixed(3) + ")");
    }

    function eqDrag(event) {
        if (eq.dragging < 0)
            return;
        const box = document.getElementById("eqGraph").getBoundingClientRect();
        const x = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
        const fraction = Math.min(1, Math.max(0, (event.clientY - box.top) / box.height));
        const db = eq.gainMax - fraction * (eq.gainMax - eq.gainMin);
        const k = eq.dragging + 1;
        placeCell(document.getElementById("eqCell" + k), x, db);
        sendSoon(eq.base + "/eq/" + k + "/freq/norm", [x]);
        sendSoon(eq.base + "/eq/" + k + "/gain", [Math.round(db * 10) / 10]);
    }

    const eqGraph = document.getElementById("eqGraph");
    eqGraph.addEventListener("pointermove", eqDrag);
    const eqRelease = function () {
        eq.dragging = -1;
        eq.stale = true;
        askFrame();
    };
    eqGraph.addEventListener("pointerup", eqRelease);
    eqGraph.addEventListener("pointercancel", eqRelease);
    document.getElementById("eqClose").addEventListener("click", closeEq);

    function apply(address, values) {
        if (eq.base && address === eq.curveAddress) {
            drawEq(values);
            return;
        }
        if (isEqAddress(address)) {
            eq.stale = true;
            return;
        }
        if (address === "/vossa/machine") {
            const [handle, name, model, status, inSession] = values;
            if (!inSession) {
                const gone = machines.get(handle);
                if (gone) {
                    gone.card.remove();
                    machines.delete(handle);
                }
                return;
            }
            const machine = machineCard(handle);
            machine.title.querySelector(".name").textContent = name + " · " + model;
            const state = machine.title.querySelector(".state");
            state.textContent = status;
            state.classList.toggle("bad", status !== "Connected");
            // Once per connection: a meter or a change may have made its card before its line came.
            if (!machine.asked) {
                machine.asked = true;
                askMachine(handle);
            }
            return;
        }
        if (address === "/vossa/error") {
            const [about, reason] = values;
            if (reason === "unknown group")
                return;
            if (reason === "read-only")
                setReadOnly(true);
            document.getElementById("refusal").textContent = reason + ": " + about;
            return;
        }
        let m = /^\/vossa\/machine\/(\d+)\/(in|out)\/(\d+)\/(.+)$/.exec(address);
        if (m) {
            setValue(channelStrip(Number(m[1]), m[2], Number(m[3])), m[4], values);
            return;
        }
        m = /^\/vossa\/group\/(\d+)\/(.+)$/.exec(address);
        if (m) {
            const strip = groupStrip(Number(m[1]));
            if (m[2] === "name")
                strip.card.querySelector(".name").textContent = values[0] || ("Group " + m[1]);
            else
                setValue(strip, m[2], values);
        }
    }

    function setReadOnly(on) {
        readOnly = on;
        document.getElementById("readOnlyNotice").hidden = !on;
        document.body.classList.toggle("readonly", on);
        for (const machine of machines.values()) {
            for (const strip of machine.strips.values())
                setReadOnlyOn(strip);
        }
        for (const strip of groups.values())
            setReadOnlyOn(strip);
    }

    function connect() {
        const connection = document.getElementById("connection");
        socket = new WebSocket("ws://" + window.location.host + "/ws");
        socket.addEventListener("open", function () {
            connection.textContent = "Connected";
            // What changed while the page was away comes with the answers.
            for (const machine of machines.values())
                machine.asked = false;
            subscribeAll();
            if (eq.base) {
                for (const pattern of eqPatterns())
                    send("/vossa/subscribe", [pattern, LeaseSeconds]);
                send(eq.curveAddress);
            }
            send("/vossa/machines");
            askGroups();
        });
        socket.addEventListener("message", function (event) {
            let message;
            try {
                message = JSON.parse(event.data);
            } catch (e) {
                return;
            }
            if (message.hello)
                setReadOnly(message.hello.readOnly === true);
            if (Array.isArray(message.u)) {
                for (const update of message.u)
                    incoming.push(update);
                askFrame();
            }
        });
        socket.addEventListener("close", function (event) {
            connection.textContent = "Disconnected";
            socket = null;
            // Not paired any more: back to the pairing page.
            if (event.code === 1008) {
                window.location.reload();
                return;
            }
            window.setTimeout(connect, 2000);
        });
    }

    window.setInterval(function () {
        subscribeAll();
        if (eq.base) {
            for (const pattern of eqPatterns())
                send("/vossa/subscribe", [pattern, LeaseSeconds]);
        }
    }, LeaseSeconds * 500);
    connect();
})();
