// The panel UI applet and the container around it, drawn from the live host's events alone.
// Every event the host logged comes in order over the event stream; fold() turns them into what
// is shown and render() draws it. Texts from the library are only ever set as textContent.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const PUBLIC_CLOUD = '00000000-0000-0000-0000-000000000000';
const $ = (id) => document.getElementById(id);

// ---- talking to the host -------------------------------------------------------------------

function post(fields) {
  const body = new URLSearchParams(fields);
  return fetch('action?token=' + encodeURIComponent(token), { method: 'POST', body });
}
const sendUi = (name, data) => post({ kind: 'ui', name, data: data || '' });

// ---- reading payloads ----------------------------------------------------------------------

function parse(text) {
  if (!text) return null;
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  return doc.getElementsByTagName('parsererror').length ? null : doc;
}
// The text of the first element of that name, or ''.
function textOf(node, name) {
  if (!node) return '';
  const found = node.getElementsByTagName(name)[0];
  return found ? found.textContent : '';
}
function children(node) {
  return node ? Array.from(node.children) : [];
}
// The view's texts come HTML-escaped by the library; they are unescaped once, still as text.
function unescapeHtml(text) {
  return text.replace(/&(amp|quot|apos|lt|gt);/g, (m, e) =>
    ({ amp: '&', quot: '"', apos: "'", lt: '<', gt: '>' })[e]);
}
// A small XML writer for what the UI sends: names are fixed, texts are escaped.
function xmlEscape(text) {
  return String(text).replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}
function element(name, content) {
  return '<' + name + '>' + content + '</' + name + '>';
}
function xmlOf(node) {
  return node ? new XMLSerializer().serializeToString(node) : '';
}

// ---- what is shown, as the events left it --------------------------------------------------

const state = {
  uiRunning: false,
  init: null, // the INIT document
  view: null, // the last viewUpdate element
  pin: false,
  tabName: null,
  selectedCloudId: '',
  syncPreference: '',
  clouds: [], // from UpdateCloudList
  chooseCloud: null, // { change: bool } while the choose-cloud dialog is up
  syncDialog: null, // the ShowSyncErrorDialog document while it is up
  errorScreen: null, // { detail, cloudId }
  errorBar: null,
  globalError: null,
  spinner: null, // true: spinner shown, false: hidden, null: never asked
  prefView: null, // the CreatePrefView document
  prefValues: null, // the last ShowingPreferences document
  prefSyncPreference: null,
  folderLocation: null,
  statusBar: null,
  icon: 'normal',
  alert: null, // { doc, seq }
  alertList: null,
  fileDialog: null,
  trays: [],
  lastSeq: 0,
};
const dismissedLists = new Set(); // list alerts the person closed with their OK button

function fromUi(e, data) {
  const doc = parse(data);
  switch (e.name) {
    case 'INIT':
      state.init = doc;
      if (doc) {
        state.selectedCloudId = textOf(doc, 'selectedCloudId');
        state.syncPreference = textOf(doc, 'syncPreference');
        state.tabName = textOf(doc, 'tabDisplayName');
      }
      // A new INIT starts the UI's screens afresh: what it shows next comes from later messages.
      state.view = null;
      state.syncDialog = null;
      state.chooseCloud = null;
      state.errorScreen = null;
      state.errorBar = null;
      state.globalError = null;
      break;
    case 'UPDATE_VIEW':
      state.view = doc ? doc.getElementsByTagName('viewUpdate')[0] || null : null;
      break;
    case 'SET_PIN_STATUS':
      state.pin = textOf(doc, 'showError') === 'TRUE';
      break;
    case 'ShowSyncErrorDialog':
      state.syncDialog = doc;
      break;
    case 'ShowGlobalErrorScreen':
      state.globalError = doc ? textOf(doc, 'data') : '';
      break;
    case 'UpdateActiveCloudCompleted':
      if (doc && textOf(doc, 'selectedCloudId')) state.selectedCloudId = textOf(doc, 'selectedCloudId');
      if (doc && textOf(doc, 'selectedCloudName')) state.tabName = textOf(doc, 'selectedCloudName');
      state.chooseCloud = null;
      break;
    case 'ChangeSyncPreference':
      state.syncPreference = textOf(doc, 'syncPreference');
      state.prefSyncPreference = state.syncPreference;
      break;
    case 'ChangeFolderLocationInPrefUI':
      state.folderLocation = textOf(doc, 'folderLocation');
      break;
    case 'EnableTYEPFeature':
    case 'DisableTYEPFeature':
      state.tabName = textOf(doc, 'tabDisplayName');
      break;
    case 'ShowSpinnerOnSpinnerScreen':
      state.spinner = true;
      break;
    case 'HideSpinnerOnSpinnerScreen':
      state.spinner = false;
      break;
    case 'UpdateCloudList':
      state.clouds = doc
        ? Array.from(doc.getElementsByTagName('cloud')).map((c) => ({
            id: textOf(c, 'id'),
            name: textOf(c, 'name'),
            isPrivate: textOf(c, 'isPrivate') === 'true',
          }))
        : [];
      break;
    case 'ShowChooseCloudDialog':
      state.chooseCloud = { change: data.indexOf('>true<') >= 0 };
      break;
    case 'ShowErrorScreen':
    case 'ShowErrorDialog':
      state.errorScreen = { detail: textOf(doc, 'data') || (doc ? doc.documentElement.textContent : ''),
                            cloudId: textOf(doc, 'cloudId') };
      break;
    case 'ShowErrorBar':
      state.errorBar = { detail: textOf(doc, 'data'), cloudId: textOf(doc, 'cloudId') };
      break;
    case 'CreatePrefView':
      state.prefView = doc;
      state.prefValues = null;
      state.prefSyncPreference = null;
      state.folderLocation = null;
      break;
    case 'ShowingPreferences':
      state.prefValues = doc;
      state.prefSyncPreference = null;
      state.folderLocation = null;
      break;
  }
}

// The person's own answers, once the plug-in has taken them, close what they answered.
function delivered(e) {
  if (e.source === 'FilesPanel_UI') {
    if (e.name === 'SyncErrorDialogResponse') state.syncDialog = null;
    if (e.name === 'HandleErrorScreenReloadClick') state.errorScreen = null;
    if (e.name === 'GlobalErrorRetryClicked') state.globalError = null;
    if (e.name === 'UpdateCloudsInfo') state.chooseCloud = null;
    return;
  }
  if (e.source === 'K7Container_BL') {
    for (const key of ['alert', 'alertList']) {
      const shown = state[key];
      if (!shown) continue;
      const action = textOf(shown.doc.documentElement, 'onActionMessage');
      if (action && (e.name === action || e.name === action + 'Cancel')) state[key] = null;
    }
  }
  if (e.source === 'K7Container_UINative' && e.name === 'ShowFileOpenDialog_Response') {
    state.fileDialog = null;
  }
}

function fold(e) {
  state.lastSeq = e.seq;
  switch (e.category) {
    case 'ui':
      fromUi(e, e.data);
      break;
    case 'delivery':
      if (e.name === 'Init') state.uiRunning = true;
      if (e.name === 'OnUIQuit') state.uiRunning = false;
      delivered(e);
      break;
    case 'statusBar':
      state.statusBar = parse(e.data);
      break;
    case 'statusBarHidden':
      state.statusBar = null;
      break;
    case 'notificationIcon':
      state.icon = textOf(parse(e.data), 'iconType') || 'normal';
      break;
    case 'alert': {
      const doc = parse(e.data);
      const visibility = textOf(doc, 'visibilityState');
      state.alert = !doc || visibility.indexOf('hide') === 0 ? null : { doc, seq: e.seq };
      break;
    }
    case 'alertList':
      state.alertList = parse(e.data) ? { doc: parse(e.data), seq: e.seq } : null;
      break;
    case 'fileOpenDialog':
      state.fileDialog = { cloudId: textOf(parse(e.data), 'cloudID') };
      break;
    case 'tray': {
      const doc = parse(e.data);
      if (doc) state.trays.unshift({ seq: e.seq, doc });
      break;
    }
  }
}

// ---- drawing -------------------------------------------------------------------------------

function show(id, visible) {
  $(id).hidden = !visible;
}
// Sets an element's text. The localized texts mark their line breaks as "<br/>": those become
// line breaks, and everything else stays text.
function setText(id, text) {
  const target = $(id);
  const lines = (text || '').split(/<br\s*\/?>/i);
  if (lines.length === 1) {
    target.textContent = lines[0];
    return;
  }
  target.replaceChildren();
  lines.forEach((line, i) => {
    if (i > 0) target.append(document.createElement('br'));
    target.append(document.createTextNode(line));
  });
}
function initText(name) {
  return textOf(state.init, name);
}

const SYNC_STATES = ['FA_STATE_SYNCED', 'FA_STATE_SYNCING', 'FA_STATE_SYNC_PAUSED',
  'FA_STATE_SYNC_ERROR', 'FA_STATE_MIGRATING', 'FA_STATE_RESUMING'];

function activeCloudId() {
  return state.selectedCloudId || PUBLIC_CLOUD;
}

function renderPanel() {
  const running = state.uiRunning;
  show('uiStopped', !running);
  setText('tabDisplayName', state.tabName !== null ? state.tabName : initText('tabDisplayName'));
  show('errorPin', running && state.pin);

  const dropdown = $('cloudDropdown');
  dropdown.replaceChildren();
  for (const cloud of state.clouds) {
    const option = document.createElement('option');
    option.value = cloud.id;
    option.textContent = cloud.name;
    option.selected = cloud.id === activeCloudId();
    dropdown.append(option);
  }
  show('cloudDropdown', running && state.clouds.length > 1);

  const viewState = state.view ? textOf(state.view, 'currentViewState') : '';
  const globalError = running && state.globalError !== null;
  const errorScreen = running && !globalError && state.errorScreen !== null;
  const ordinary = running && !globalError && !errorScreen;
  show('spinnerScreen', ordinary && (state.spinner === true || (!!state.init && !state.view)));
  show('startSyncScreen', ordinary && (viewState === 'FA_STATE_NOT_SYNCED' || viewState === 'FA_STATE_SYNC_OFF'));
  show('syncScreen', ordinary && SYNC_STATES.includes(viewState));
  show('disabledScreen', ordinary && viewState === 'FA_STATE_DISABLED');
  show('errorScreen', errorScreen);
  show('globalErrorScreen', globalError);
  show('errorBar', ordinary && state.errorBar !== null);
  if (state.errorBar) setText('errorBar', initText('cloudErrorBarText') || state.errorBar.detail);

  setText('notSyncHeader', initText('notSyncInfoTextHeader'));
  setText('notSyncMsg', initText('notSyncInfoTextMsg'));
  setText('point1', initText('point1'));
  setText('point2', initText('point2'));
  setText('point3', initText('point3'));
  setText('startSyncInfo', initText('infoText'));
  setText('startSync', initText('syncButtonText') || 'Start syncing');

  const v = (name) => unescapeHtml(textOf(state.view, name));
  setText('statusText', v('statusText'));
  setText('quotaText', v('quotaText'));
  setText('percentageText', v('percentageText'));
  setText('totalSpaceText', textOf(state.view, 'totalSpaceUnApplicable') === 'true' ? '' : v('totalSpaceText'));
  const percentage = Math.max(0, Math.min(100, parseFloat(v('percentage')) || 0));
  $('quotaFill').style.width = percentage + '%';
  $('quotaBar').setAttribute('aria-valuenow', String(percentage));
  setText('openFolder', initText('openFolderButtonText') || 'Open folder');
  setText('openWebsite', initText('TYdotComButtonText') || 'Website');
  setText('viewArchive', initText('viewArchiveText'));
  setText('upgradeStorage', initText('upgradeStorageText'));
  setText('learnMore', initText('learnMoreLinkText') || 'Learn more');
  setText('resumeSync', initText('resumeSyncLinkText') || 'Resume');
  show('resumeSync', viewState === 'FA_STATE_SYNC_PAUSED');
  show('learnMore', viewState === 'FA_STATE_SYNC_ERROR' || state.pin);

  setText('disabledHeader', initText('filesDisabledScreenHeaderText'));
  setText('disabledDesc', initText('filesDisabledScreenDescText'));
  setText('errorTitle', initText('errorTitle'));
  setText('errorDesc', initText('errorDesc'));
  setText('errorDetail', state.errorScreen ? state.errorScreen.detail : '');
  setText('errorReload', initText('reload') || 'Reload');
  setText('errorSupport', initText('contactCustomerSupport'));
  setText('globalErrorHeader', initText('globalErrorHeader'));
  setText('globalErrorDesc', initText('globalErrorDesc'));
  setText('globalErrorData', state.globalError || '');
  setText('globalRetry', initText('globalRetry') || 'Retry');

  renderSyncDialog(running);
  renderChooseCloud(running);
}

const DIALOG_BUTTONS = [
  ['button1Text', 'turnSyncOff'],
  ['button2Text', 'retry'],
  ['button3Text', 'restore'],
  ['button4Text', 'Ok'],
];

function renderSyncDialog(running) {
  const doc = state.syncDialog;
  show('syncErrorDialog', running && !!doc);
  const buttons = $('sedButtons');
  buttons.replaceChildren();
  if (!doc) return;
  const root = doc.documentElement;
  setText('sedHeader', textOf(root, 'header'));
  setText('sedHeaderText', textOf(root, 'headerText'));
  setText('sedOptions', textOf(root, 'options'));
  const context = root.getElementsByTagName('context')[0];
  for (const [field, type] of DIALOG_BUTTONS) {
    const label = textOf(root, field);
    if (!label) continue;
    const button = document.createElement('button');
    button.textContent = label;
    button.dataset.type = type;
    button.addEventListener('click', () =>
      sendUi('SyncErrorDialogResponse', element('xmldata', element('type', type) + xmlOf(context))));
    buttons.append(button);
  }
}

function renderChooseCloud(running) {
  const dialog = state.chooseCloud;
  show('chooseCloudDialog', running && !!dialog);
  const list = $('ccClouds');
  list.replaceChildren();
  if (!dialog) return;
  setText('ccHeader', initText(dialog.change ? 'changeCloudHeader' : 'header'));
  setText('ccHeaderText', initText('headerText'));
  setText('ccFooter', initText('footer'));
  setText('ccContinue', initText('continueText') || 'Continue');
  state.clouds.forEach((cloud, i) => {
    const label = document.createElement('label');
    label.className = 'cloudChoice';
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'cloudChoice';
    radio.value = cloud.id;
    radio.checked = cloud.id === state.selectedCloudId || (!state.selectedCloudId && i === 0);
    const name = document.createElement('span');
    name.textContent = cloud.name;
    label.append(radio, ' ', name);
    list.append(label, document.createElement('br'));
  });
}

// The clouds as the choose-cloud dialog and the reload button send them.
function cloudsXml(activeId, sync) {
  return '<clouds>' + state.clouds.map((c) =>
    '<cloud id="' + xmlEscape(c.id) + '" name="' + xmlEscape(c.name) + '" syncPreference="' +
    (c.id === activeId ? sync : 'off') + '" activeCloud="' + (c.id === activeId) + '"/>').join('') +
    '</clouds>';
}

function renderPrefs() {
  const view = state.prefView;
  const values = state.prefValues || view;
  const p = (name) => textOf(view, name);
  const value = (name) => textOf(values, name);
  for (const id of ['syncVersionText', 'chooseCloudTitle', 'chooseCloudDesc', 'textSyncOnOffSetting',
    'textOnSetting', 'textOffSetting', 'textSyncLocation', 'textTransferSpeed', 'textDownload',
    'textUpload', 'textShowHideNotifications', 'notificationPref1Name']) {
    setText(id, p(id));
  }
  setText('syncVersionValue', value('syncVersionValue'));
  setText('changeLocation', p('textSyncLocationButton') || 'Change');
  setText('fileSyncOffDescText', value('fileSyncOffDescText'));
  const pref = state.prefSyncPreference;
  const on = pref !== null ? pref !== 'off' : value('userPreferenceIsFileSyncOn') === 'true';
  $('prefSyncOn').checked = on;
  $('prefSyncOff').checked = !on;
  const disabled = value('syncOnOffControlState') === 'disabled';
  $('prefSyncOn').disabled = disabled;
  $('prefSyncOff').disabled = disabled;
  setText('syncLocation', state.folderLocation !== null ? state.folderLocation : value('syncLocation'));
  // Each choice carries the value the plug-in stores and shows its name; a speed the engine set
  // that is none of the four is shown by the name the plug-in gives it.
  for (const id of ['downloadSpeed', 'uploadSpeed']) {
    const select = $(id);
    select.replaceChildren();
    const current = value(id);
    for (let i = 1; i <= 4; ++i) {
      const option = document.createElement('option');
      option.textContent = p('transferSpeedOption' + i);
      option.value = p('transferSpeedValue' + i) || option.textContent;
      select.append(option);
    }
    const known = Array.from(select.options).find((o) => o.value === current);
    if (current && !known) {
      const option = document.createElement('option');
      option.textContent = value(id + 'Text') || current;
      option.value = current;
      select.prepend(option);
    }
    select.value = current;
  }
  const notify = value('notificationPref1Value') || p('notificationPref1');
  $('notificationPref1').checked = notify === 'checked';
}

function renderContainer() {
  const bar = state.statusBar;
  show('statusBar', !!bar);
  if (bar) {
    const root = bar.documentElement;
    setText('statusBarImage', textOf(root, 'imageType') === 'spinner' ? '\u27f3' : '');
    setText('statusBarMessage', textOf(root, 'message'));
    const action = textOf(root, 'actionType');
    show('statusBarAction', action === 'pause' || action === 'resume' || action === 'text');
    setText('statusBarAction', textOf(root, 'actionText') || action);
  }
  $('notificationIcon').dataset.icon = state.icon;
  setText('notificationIcon', 'icon: ' + state.icon);

  const alert = state.alert;
  show('alert', !!alert);
  if (alert) {
    const root = alert.doc.documentElement;
    setText('alertTitle', textOf(root, 'titleText'));
    setText('alertText', textOf(root, 'alertText'));
    setText('alertOk', textOf(root, 'okText') || 'OK');
    setText('alertCancel', textOf(root, 'cancelText'));
    show('alertCancel', !!textOf(root, 'cancelText'));
  }

  const list = state.alertList && !dismissedLists.has(state.alertList.seq) ? state.alertList : null;
  show('alertList', !!list);
  const items = $('alertListItems');
  items.replaceChildren();
  if (list) {
    const root = list.doc.documentElement;
    const direct = (name) => {
      const child = children(root).find((c) => c.tagName === name);
      return child ? child.textContent : '';
    };
    setText('alertListTitle', direct('title'));
    setText('alertListHeading', direct('heading'));
    setText('alertListSubHeading', direct('subHeading'));
    setText('alertListLink', direct('linkText'));
    show('alertListLink', !!direct('linkText'));
    setText('alertListOk', direct('okText') || 'OK');
    setText('alertListCancel', direct('cancelText'));
    show('alertListCancel', !!direct('cancelText'));
    const messages = children(root).find((c) => c.tagName === 'messages');
    children(messages).forEach((message, index) => {
      const li = document.createElement('li');
      const heading = document.createElement('strong');
      heading.textContent = textOf(message, 'heading');
      const sub = document.createElement('div');
      sub.textContent = textOf(message, 'subHeading');
      const link = document.createElement('a');
      link.href = '#';
      link.className = 'alertItemLink';
      link.textContent = textOf(message, 'linkText') || 'open';
      link.addEventListener('click', (ev) => {
        ev.preventDefault();
        post({ kind: 'alertItem', index: String(index) });
      });
      li.append(heading, sub, link);
      items.append(li);
    });
  }

  show('fileOpenDialog', !!state.fileDialog);

  const trays = $('trayList');
  trays.replaceChildren();
  state.trays.slice(0, 10).forEach((tray, i) => {
    const li = document.createElement('li');
    const title = document.createElement('strong');
    title.textContent = textOf(tray.doc, 'title');
    const message = document.createElement('span');
    message.textContent = ' ' + textOf(tray.doc, 'message') + ' ';
    li.append(title, message);
    if (i === 0 && textOf(tray.doc, 'onActionMessage')) {
      const button = document.createElement('button');
      button.className = 'trayClick';
      button.textContent = 'Click';
      button.addEventListener('click', () => post({ kind: 'tray' }));
      li.append(button);
    }
    trays.append(li);
  });
}

function render() {
  renderPanel();
  renderPrefs();
  renderContainer();
  document.body.dataset.seq = String(state.lastSeq);
}

// ---- the event stream ----------------------------------------------------------------------

function logEvent(e) {
  const li = document.createElement('li');
  li.textContent = '[' + e.category + '] ' + e.name + (e.data ? '  ' + e.data.slice(0, 200) : '');
  const list = $('eventList');
  list.prepend(li);
  while (list.children.length > 200) list.lastChild.remove();
}

let pending = false;
function connect() {
  const stream = new EventSource('events?token=' + encodeURIComponent(token));
  stream.onopen = () => setText('connection', 'connected');
  stream.onerror = () => setText('connection', 'reconnecting');
  stream.onmessage = (message) => {
    const e = JSON.parse(message.data);
    if (e.seq <= state.lastSeq) return;
    fold(e);
    logEvent(e);
    if (!pending) {
      pending = true;
      setTimeout(() => {
        pending = false;
        render();
      });
    }
  };
}

// ---- the person's actions ------------------------------------------------------------------

function onClick(id, handler) {
  $(id).addEventListener('click', (ev) => {
    ev.preventDefault();
    handler(ev);
  });
}
function panelAction(action) {
  sendUi('HandleMessagesFromUI',
    element('xmldata', element('action', action) + element('cloudID', xmlEscape(activeCloudId()))));
}
function prefAction(userAction, value) {
  sendUi('HandlePrefMessagesFromUI', element('data', element('userAction', userAction) +
    element('value', xmlEscape(value)) + element('cloudID', xmlEscape(activeCloudId()))));
}

let folderShown = '';
async function browse(path) {
  const response = await fetch('folders?token=' + encodeURIComponent(token) + '&path=' +
    encodeURIComponent(path));
  const listing = await response.json();
  folderShown = listing.path;
  $('folderPath').value = listing.path;
  $('folderUp').dataset.parent = listing.parent;
  const list = $('folderList');
  list.replaceChildren();
  for (const name of listing.folders) {
    const li = document.createElement('li');
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = name;
    link.addEventListener('click', (ev) => {
      ev.preventDefault();
      browse(folderShown.replace(/\/$/, '') + '/' + name);
    });
    li.append(link);
    list.append(li);
  }
}

function wire() {
  onClick('signIn', () => post({ kind: 'host', op: 'signIn', user: $('userName').value }));
  onClick('signOut', () => post({ kind: 'host', op: 'signOut' }));
  $('online').addEventListener('change', (ev) =>
    post({ kind: 'host', op: 'online', value: String(ev.target.checked) }));
  $('engine').addEventListener('change', (ev) =>
    post({ kind: 'host', op: 'engine', value: String(ev.target.checked) }));
  onClick('showPanel', () => post({ kind: 'host', op: 'panelShown', value: 'true' }));
  onClick('uiStart', () => sendUi('Init'));
  onClick('uiQuit', () => sendUi('OnUIQuit'));
  onClick('openPrefs', async () => {
    $('prefsPage').hidden = false;
    await post({ kind: 'container', name: 'CreatePrefsView', data: '' });
    await post({ kind: 'container', name: 'ShowingPreferences', data: '' });
  });
  onClick('closePrefs', () => { $('prefsPage').hidden = true; });

  onClick('startSync', () => panelAction('handleStartSyncButtonClick'));
  onClick('openFolder', () => panelAction('handleOpenFolderButtonClick'));
  onClick('openWebsite', () => panelAction('handleTYWebSiteButtonClick'));
  onClick('viewArchive', () => panelAction('handleViewArchiveLinkClick'));
  onClick('upgradeStorage', () => panelAction('handleUpgradeStorageLinkClick'));
  onClick('learnMore', () => panelAction('handleFilesLearnMoreLinkClick'));
  onClick('resumeSync', () => panelAction('handleResumeLinkClick'));
  const currentSync = () => (state.syncPreference === 'off' ? 'off' : 'on');
  onClick('errorReload', () =>
    sendUi('HandleErrorScreenReloadClick', cloudsXml(activeCloudId(), currentSync())));
  onClick('errorSupport', () => sendUi('ErrorCustomerSupportClicked', ''));
  onClick('globalRetry', () => sendUi('GlobalErrorRetryClicked', ''));
  onClick('ccContinue', () => {
    const chosen = document.querySelector('input[name="cloudChoice"]:checked');
    const sync = $('ccSync').checked ? 'on' : 'off';
    sendUi('UpdateCloudsInfo', cloudsXml(chosen ? chosen.value : activeCloudId(), sync));
  });
  $('cloudDropdown').addEventListener('change', (ev) =>
    sendUi('UpdateCloudsInfo', cloudsXml(ev.target.value, currentSync())));

  $('prefSyncOn').addEventListener('change', () => prefAction('SyncOn', 'true'));
  $('prefSyncOff').addEventListener('change', () => prefAction('SyncOn', 'false'));
  onClick('changeLocation', () => prefAction('ChangeFolderLocation', 'change'));
  onClick('syncVersionValue', () => prefAction('SyncVersionStringClicked', 'open'));
  $('downloadSpeed').addEventListener('change', (ev) => prefAction('ChangeDownloadSpeed', ev.target.value));
  $('uploadSpeed').addEventListener('change', (ev) => prefAction('ChangeUploadSpeed', ev.target.value));
  $('notificationPref1').addEventListener('change', (ev) =>
    prefAction('fileShowOsNotification', String(ev.target.checked)));

  onClick('statusBarAction', () => post({ kind: 'statusBar' }));
  onClick('alertOk', () => post({ kind: 'alert', answer: 'ok' }));
  onClick('alertCancel', () => post({ kind: 'alert', answer: 'cancel' }));
  onClick('alertListLink', () => post({ kind: 'alert', answer: 'ok' }));
  onClick('alertListCancel', () => post({ kind: 'alert', answer: 'cancel' }));
  // A modal list asks a question: its OK is the answer. A floating list (the error list) only
  // informs: its OK closes it, and its link carries the action.
  onClick('alertListOk', () => {
    if (!state.alertList) return;
    if (textOf(state.alertList.doc.documentElement, 'type') === 'modal') {
      post({ kind: 'alert', answer: 'ok' });
      return;
    }
    dismissedLists.add(state.alertList.seq);
    render();
  });
  onClick('folderGo', () => browse($('folderPath').value));
  onClick('folderUp', () => browse($('folderUp').dataset.parent || '/'));
  onClick('folderChoose', () => post({ kind: 'choose', folder: $('folderPath').value }));
  onClick('folderCancel', () => post({ kind: 'choose', folder: '' }));
  onClick('consoleSend', () => post({ kind: $('consoleKind').value, name: $('consoleName').value,
    data: $('consoleData').value }));

  // The folder picker opens where the home folder is, as a file dialog would.
  new MutationObserver(() => {
    if (!$('fileOpenDialog').hidden && !folderShown) browse('');
    if ($('fileOpenDialog').hidden) folderShown = '';
  }).observe($('fileOpenDialog'), { attributes: true, attributeFilter: ['hidden'] });

  // The panel UI announces itself when the page opens and its end when the page goes away.
  window.addEventListener('pagehide', () => {
    navigator.sendBeacon('action?token=' + encodeURIComponent(token),
      new URLSearchParams({ kind: 'ui', name: 'OnUIQuit' }));
  });
}

wire();
render();
connect();
sendUi('Init');
