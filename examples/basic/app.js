document.getElementById("uptime").textContent = "42 s";
