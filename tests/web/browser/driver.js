"use strict";
// Drives Debian's chromium for the browser remote's tests: one command a
// line on stdin (JSON), one answer a line on stdout ("driver: <id> ok
// <json>" or "driver: <id> failed <why>"). Each "open" is a new browser with
// a new empty profile, so one browser's token is never another's.
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const { execFileSync } = require("child_process");
const { chromium } = require("playwright-core");

function chromiumOnPath() {
    for (const name of ["chromium", "chromium-browser"]) {
        try {
            return execFileSync("sh", ["-c", "command -v " + name]).toString().trim();
        } catch (e) {
            // next name
        }
    }
    throw new Error("chromium is not on PATH");
}

const executablePath = chromiumOnPath();
const browsers = new Map(); // name -> { context, page, dir }

const flags = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"
];
if (process.getuid && process.getuid() === 0)
    flags.push("--no-sandbox");

async function open(command) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "cardela-chromium-"));
    const viewport = command.viewport || [1024, 768];
    const context = await chromium.launchPersistentContext(dir, {
        executablePath: executablePath,
        headless: true,
        args: flags,
        viewport: { width: viewport[0], height: viewport[1] },
        hasTouch: command.touch === true,
        isMobile: command.mobile === true,
        deviceScaleFactor: command.scale || 1
    });
    const page = context.pages()[0] || await context.newPage();
    page.on("console", function (message) {
        console.log("driver: console " + command.name + " " + message.text());
    });
    browsers.set(command.name, { context: context, page: page, dir: dir });
    if (command.url)
        await page.goto(command.url);
    return null;
}

async function run(command) {
    const browser = browsers.get(command.name);
    if (command.do === "open")
        return open(command);
    if (!browser)
        throw new Error("no browser " + command.name);
    const page = browser.page;
    const timeout = command.timeout || 15000;
    switch (command.do) {
    case "goto": {
        const response = await page.goto(command.url);
        return response ? response.status() : 0;
    }
    case "click":
        await page.click(command.selector, { timeout: timeout });
        return null;
    case "tap":
        await page.tap(command.selector, { timeout: timeout });
        return null;
    case "fill":
        await page.fill(command.selector, command.text, { timeout: timeout });
        return null;
    case "press":
        await page.press(command.selector, command.key, { timeout: timeout });
        return null;
    case "wait":
        await page.waitForSelector(command.selector, { timeout: timeout, state: command.state || "visible" });
        return null;
    case "waitFor": {
        // Polled from here: the page's own policy forbids evaluating text inside it.
        const end = Date.now() + timeout;
        for (;;) {
            if (await page.evaluate(command.expression))
                return null;
            if (Date.now() > end)
                throw new Error("still false after " + timeout + " ms: " + command.expression);
            await new Promise(function (done) { setTimeout(done, 50); });
        }
    }
    case "text":
        return await page.textContent(command.selector, { timeout: timeout });
    case "eval":
        return await page.evaluate(command.expression);
    case "drag": {
        // Along the element's height, from one place to another (0 bottom, 1 top), by touch or mouse.
        const box = await page.locator(command.selector).boundingBox({ timeout: timeout });
        const x = box.x + box.width / 2;
        const yAt = function (place) { return box.y + box.height * (1 - place); };
        const steps = command.steps || 8;
        if (command.touch) {
            const client = await page.context().newCDPSession(page);
            const touch = async function (type, place) {
                await client.send("Input.dispatchTouchEvent", {
                    type: type,
                    touchPoints: type === "touchEnd" ? [] : [{ x: x, y: yAt(place) }]
                });
            };
            await touch("touchStart", command.from);
            for (let i = 1; i <= steps; ++i)
                await touch("touchMove", command.from + (command.to - command.from) * i / steps);
            await touch("touchEnd", command.to);
            await client.detach();
        } else {
            await page.mouse.move(x, yAt(command.from));
            await page.mouse.down();
            for (let i = 1; i <= steps; ++i)
                await page.mouse.move(x, yAt(command.from + (command.to - command.from) * i / steps));
            await page.mouse.up();
        }
        return null;
    }
    case "touchDrag": {
        // By touch from the middle of one element to a place inside another
        // (fractions of its box from its left and top).
        const from = await page.locator(command.selector).boundingBox({ timeout: timeout });
        const to = await page.locator(command.target).boundingBox({ timeout: timeout });
        const x0 = from.x + from.width / 2;
        const y0 = from.y + from.height / 2;
        const x1 = to.x + to.width * command.fx;
        const y1 = to.y + to.height * command.fy;
        const steps = command.steps || 10;
        const client = await page.context().newCDPSession(page);
        const touch = async function (type, x, y) {
            await client.send("Input.dispatchTouchEvent",
                { type: type, touchPoints: type === "touchEnd" ? [] : [{ x: x, y: y }] });
        };
        await touch("touchStart", x0, y0);
        for (let i = 1; i <= steps; ++i)
            await touch("touchMove", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        await touch("touchEnd", x1, y1);
        await client.detach();
        return null;
    }
    case "screenshot":
        await page.screenshot({ path: command.path, fullPage: command.fullPage === true });
        return null;
    case "close":
        await browser.context.close();
        fs.rmSync(browser.dir, { recursive: true, force: true });
        browsers.delete(command.name);
        return null;
    default:
        throw new Error("unknown command " + command.do);
    }
}

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on("line", function (line) {
    queue = queue.then(async function () {
        let command;
        try {
            command = JSON.parse(line);
        } catch (e) {
            console.log("driver: ? failed not JSON");
            return;
        }
        try {
            const result = await run(command);
            console.log("driver: " + command.id + " ok " + JSON.stringify(result === undefined ? null : result));
        } catch (e) {
            console.log("driver: " + command.id + " failed " + String(e.message || e).split("\n")[0]);
        }
    });
});
lines.on("close", function () {
    queue.then(async function () {
        for (const browser of browsers.values()) {
            await browser.context.close().catch(function () {});
            fs.rmSync(browser.dir, { recursive: true, force: true });
        }
        process.exit(0);
    });
});
console.log("driver: ready");
