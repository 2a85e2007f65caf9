"use strict";
// Pairing: ask to join, then send the PIN the window shows. The token comes
// back as a cookie the page's script cannot read.
(function () {
    let request = "";
    const message = document.getElementById("pairMessage");

    function post(path, body) {
        return fetch(path, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(body),
            credentials: "same-origin"
        });
    }

    document.getElementById("askButton").addEventListener("click", function () {
        const client = document.getElementById("clientName").value;
        post("/pair/request", { client: client }).then(function (reply) {
            if (!reply.ok)
                throw new Error("refused");
            return reply.json();
        }).then(function (answer) {
            request = answer.request;
            document.getElementById("pinStep").hidden = false;
            message.textContent = "The PIN is shown in the application's preferences.";
            document.getElementById("pinField").focus();
        }).catch(function () {
            message.textContent = "The application did not accept the request.";
        });
    });

    document.getElementById("pinButton").addEventListener("click", function () {
        const pin = document.getElementById("pinField").value;
        post("/pair/confirm", { request: request, pin: pin }).then(function (reply) {
            if (reply.ok) {
                message.textContent = "Paired.";
                window.location.reload();
            } else {
                message.textContent = "Wrong PIN.";
            }
        }).catch(function () {
            message.textContent = "No answer from the application.";
        });
    });
})();
