// Sensor hub web UI: behaviour shared by the pages that load this script.
"use strict";

// Mark the navigation link of the page being shown.
function markCurrentPage() {
  var here = location.pathname.replace(/.*\//, "") || "index.html";
  document.querySelectorAll("header.top nav a").forEach(function (link) {
    if (link.getAttribute("href") === here) {
      link.setAttribute("aria-current", "page");
    }
  });
}

// Say on the status page whether the style sheet arrived: a page that lost it
// to a failed transfer still works but reads badly, and the user should reload.
function reportStyleSheet() {
  var check = document.getElementById("ui-check");
  var header = document.querySelector("header.top");
  if (!check || !header) {
    return;
  }
  var background = getComputedStyle(header).backgroundColor;
  var applied = background !== "rgba(0, 0, 0, 0)" && background !== "transparent";
  check.textContent = applied ? "style sheet and script loaded" : "style sheet missing, reload the page";
  check.setAttribute("data-header-background", background);
}

// Fill the status page's table with the latest entries of the event log.
function showRecentEvents(count) {
  var body = document.getElementById("recent");
  if (!body) {
    return;
  }
  fetch("events.xml")
    .then(function (response) {
      if (!response.ok) {
        throw new Error("HTTP " + response.status);
      }
      return response.text();
    })
    .then(function (text) {
      var log = new DOMParser().parseFromString(text, "application/xml");
      var events = Array.prototype.slice.call(log.getElementsByTagName("event")).slice(-count).reverse();
      body.textContent = "";
      events.forEach(function (event) {
        var row = body.insertRow();
        var level = event.getAttribute("level");
        row.insertCell().textContent = event.getAttribute("time");
        var badge = document.createElement("span");
        badge.className = "badge " + level;
        badge.textContent = level;
        row.insertCell().appendChild(badge);
        row.insertCell().textContent = event.textContent;
      });
    })
    .catch(function (error) {
      body.rows[0].cells[0].textContent = "The event log could not be read (" + error.message + ").";
    });
}

// A static address is entered only when DHCP is off.
function linkDhcpSwitch() {
  var dhcp = document.querySelector("input[name=dhcp]");
  var fields = document.querySelector(".settings fieldset");
  if (!dhcp || !fields) {
    return;
  }
  var update = function () {
    fields.disabled = dhcp.checked;
  };
  dhcp.addEventListener("change", update);
  update();
}

markCurrentPage();
reportStyleSheet();
showRecentEvents(3);
linkDhcpSwitch();
