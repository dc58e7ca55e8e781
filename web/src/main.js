// Placeholder until the front end lands: shows that the page and the bridge
// are up.
const root = document.getElementById('root');
const title = document.createElement('h1');
title.textContent = 'Quorvel Pro';
const status = document.createElement('p');
status.textContent = window.quorvel ? 'Pont natif prêt' : 'Pont natif absent';
const server = document.createElement('p');
server.className = 'muted';
server.textContent = 'Serveur de rapports : __REPORT_SERVER_URL__';
root.append(title, status, server);
