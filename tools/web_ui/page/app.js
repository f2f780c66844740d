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
  signedIn: false,
  signingIn: false, // from the person's sign-in until the panel has a view to show
  engineRunning: null, // null until the container reports the engine started or ended
  email: '',
  menu: null, // the container menu the plug-in last answered "GetMenuList" with
  offline: null, // the no-network scrim, an alert of the container drawn over the panel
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
      if (state.view && textOf(state.view, 'currentViewState') !== 'FA_STATE_UNDEFINED') {
        state.signingIn = false;
      }
      menuWanted = true;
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
function signedOut() {
  state.signedIn = false;
  state.signingIn = false;
  state.email = '';
  state.view = null;
  state.menu = null;
  state.pin = false;
  state.syncDialog = null;
  state.chooseCloud = null;
  state.errorBar = null;
  state.offline = null;
}

function delivered(e) {
  if (e.source === 'K7Container_BL') {
    if (e.name === 'SignInComplete') {
      state.signedIn = true;
      fetchAccount();
    }
    if (e.name === 'SigningOut' || e.name === 'SignedOut') signedOut();
    if (e.name === 'driftwellLaunched') state.engineRunning = true;
    if (e.name === 'driftwellTerminated') state.engineRunning = false;
    if (e.name === 'GetMenuList') state.menu = parse(e.reply);
  }
  if (e.source === 'FilesPanel_UI') {
    if (e.name === 'SyncErrorDialogResponse') state.syncDialog = null;
    if (e.name === 'HandleErrorScreenReloadClick') state.errorScreen = null;
    if (e.name === 'GlobalErrorRetryClicked') state.globalError = null;
    if (e.name === 'UpdateCloudsInfo') state.chooseCloud = null;
    return;
  }
  if (e.source === 'K7Container_BL') {
    for (const key of ['alert', 'alertList', 'offline']) {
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
      const shown = !doc || visibility.indexOf('hide') === 0 ? null : { doc, seq: e.seq };
      // The no-network alert is the panel's scrim; hiding either hides the one that is up.
      if (shown && visibility === 'no_network') {
        state.offline = shown;
      } else {
        if (!shown) state.offline = null;
        state.alert = shown;
      }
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
      menuWanted = true;
      break;
    }
  }
}

// ---- drawing -------------------------------------------------------------------------------

function show(id, visible) {
  $(id).hidden = !visible;
}
// A list is built again only when what it shows has changed: a rebuild would take the keyboard's
// focus, a half-made choice and an element under the pointer away from the person.
const drawn = new Map();
function unchanged(id, signature) {
  if (drawn.get(id) === signature) return true;
  drawn.set(id, signature);
  return false;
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

// How each view state is drawn: its colour and icon.
const HERO = {
  FA_STATE_SYNCED: ['synced', 'i-check'],
  FA_STATE_SYNCING: ['syncing', 'i-sync'],
  FA_STATE_RESUMING: ['syncing', 'i-sync'],
  FA_STATE_SYNC_PAUSED: ['paused', 'i-pause'],
  FA_STATE_SYNC_ERROR: ['error', 'i-error'],
  FA_STATE_MIGRATING: ['moving', 'i-move'],
};

// The container menu's items that the panel offers too: its pause or resume and its recent files.
function menuItems() {
  return state.menu ? Array.from(state.menu.getElementsByTagName('menuitem')) : [];
}
function directText(node, name) {
  const child = children(node).find((c) => c.tagName === name);
  return child ? child.textContent : '';
}
function clickMenuItem(item) {
  const context = children(item).find((c) => c.tagName === 'context');
  post({ kind: 'container', name: 'ContainerMenuItemClicked',
    data: element('data', context ? xmlOf(context) : '') });
}

function renderPauseAndRecent(viewState) {
  const items = menuItems();
  const pause = items.find((i) => ['ContextMenuPauseSync', 'ContextMenuResumeSync']
    .includes(directText(i, 'context')));
  const button = $('pauseResume');
  show('pauseResume', !!pause && SYNC_STATES.includes(viewState));
  if (pause) {
    setText('pauseResume', directText(pause, 'displayText'));
    button.disabled = directText(pause, 'enabled') !== 'true';
    button.dataset.context = directText(pause, 'context');
  }
  const recentParent = items.find((i) => directText(i, 'context') === 'MenuRecentlyChangedFiles');
  const files = recentParent ? children(children(recentParent).find((c) => c.tagName === 'menuItemList'))
    : [];
  show('recentFiles', files.length > 0);
  setText('recentTitle', recentParent ? directText(recentParent, 'displayText') : '');
  const list = $('recentList');
  if (unchanged('recentList', recentParent ? xmlOf(recentParent) : '')) return;
  list.replaceChildren();
  for (const file of files) {
    const li = document.createElement('li');
    const open = document.createElement('button');
    open.className = 'recentFile';
    open.disabled = directText(file, 'enabled') !== 'true';
    open.title = textOf(file, 'filePath');
    const icon = svgIcon('i-file');
    const name = document.createElement('span');
    name.textContent = directText(file, 'displayText');
    open.append(icon, name);
    open.addEventListener('click', () => clickMenuItem(file));
    li.append(open);
    list.append(li);
  }
}

function svgIcon(symbol) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('class', 'icon');
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(ns, 'use');
  use.setAttribute('href', '#' + symbol);
  svg.append(use);
  return svg;
}

function renderPanel() {
  const signedIn = state.signedIn;
  const engineStopped = signedIn && state.engineRunning === false;
  const running = state.uiRunning;
  // Signing in lasts until the panel UI shows a view; a panel UI that is not running has none.
  const signingIn = state.signingIn && !(signedIn && !running);
  const panelDrawn = signedIn && !engineStopped && running && !signingIn;
  show('signedOutScreen', !signedIn && !signingIn);
  show('signingInScreen', signingIn && !engineStopped);
  show('engineStoppedScreen', engineStopped);
  show('uiStopped', signedIn && !engineStopped && !running);

  // One cloud is named; several are a choice, under the same place in the header.
  const name = state.tabName !== null ? state.tabName : initText('tabDisplayName');
  const choosing = signedIn && state.clouds.length > 1;
  setText('tabDisplayName', signedIn && !choosing ? name : '');
  show('tabDisplayName', signedIn && !choosing);
  show('errorPin', running && state.pin);
  show('openPrefs', signedIn);
  show('panelHeader', signedIn);

  for (const id of ['cloudDropdown', 'prefCloud']) {
    const dropdown = $(id);
    if (unchanged(id, JSON.stringify(state.clouds) + activeCloudId())) continue;
    dropdown.replaceChildren();
    for (const cloud of state.clouds) {
      const option = document.createElement('option');
      option.value = cloud.id;
      option.textContent = cloud.name;
      option.selected = cloud.id === activeCloudId();
      dropdown.append(option);
    }
  }
  show('cloudPicker', choosing);
  // The preference page names the cloud under its heading; with one cloud there is nothing to choose.
  show('prefCloudField', signedIn && state.clouds.length > 0);
  $('prefCloud').disabled = !choosing;

  const viewState = state.view ? textOf(state.view, 'currentViewState') : '';
  const globalError = panelDrawn && state.globalError !== null;
  const errorScreen = panelDrawn && !globalError && state.errorScreen !== null;
  const ordinary = panelDrawn && !globalError && !errorScreen;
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

  const [look, symbol] = HERO[viewState] || ['synced', 'i-check'];
  $('hero').dataset.state = look;
  $('stateIconUse').setAttribute('href', '#' + symbol);
  const moving = viewState === 'FA_STATE_MIGRATING';
  show('migratingText', moving);
  setText('migratingText', moving ? [initText('migratingInfoText1'), initText('migratingInfoText2')]
    .filter((t) => t).join(' ') : '');

  const v = (field) => unescapeHtml(textOf(state.view, field));
  setText('statusText', v('statusText'));
  setText('quotaText', v('quotaText'));
  setText('percentageText', v('percentageText'));
  setText('totalSpaceText', textOf(state.view, 'totalSpaceUnApplicable') === 'true' ? '' : v('totalSpaceText'));
  const percentage = Math.max(0, Math.min(100, parseFloat(v('percentage')) || 0));
  $('quotaFill').style.width = percentage + '%';
  $('quotaBar').setAttribute('aria-valuenow', String(percentage));
  $('quotaBar').setAttribute('aria-valuetext', v('quotaText') || String(percentage) + '%');
  // The plug-in warns of a nearly full quota from 95 per cent on.
  $('quotaBar').dataset.level = percentage >= 100 ? 'full' : percentage >= 95 ? 'high' : 'ok';
  setText('openFolder', initText('openFolderButtonText') || 'Open folder');
  setText('openWebsite', initText('TYdotComButtonText') || 'Website');
  setText('viewArchive', initText('viewArchiveText'));
  setText('upgradeStorage', initText('upgradeStorageText'));
  setText('learnMore', initText('learnMoreLinkText') || 'Learn more');
  setText('resumeSync', initText('resumeSyncLinkText') || 'Resume');
  show('resumeSync', viewState === 'FA_STATE_SYNC_PAUSED');
  show('learnMore', viewState === 'FA_STATE_SYNC_ERROR' || state.pin);
  renderPauseAndRecent(viewState);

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

  renderOffline(signedIn);
  renderSyncDialog(panelDrawn);
  renderChooseCloud(panelDrawn);
}

// The container draws the no-network alert over the panel. Its texts are the plug-in's; while
// the plug-in sends none, the container says it in its own words.
function renderOffline(signedIn) {
  const scrim = state.offline;
  show('offlineScrim', signedIn && !!scrim);
  if (!scrim) return;
  const root = scrim.doc.documentElement;
  setText('offlineTitle', textOf(root, 'titleText') || 'You are offline');
  setText('offlineText', textOf(root, 'alertText') ||
    'Files sync again when this computer is back online.');
  setText('offlineRetry', textOf(root, 'okText') || 'Retry');
  setText('offlineContinue', textOf(root, 'cancelText') || 'Continue offline');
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
  if (unchanged('sedButtons', doc ? xmlOf(doc) : '')) return;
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
  if (unchanged('ccClouds', JSON.stringify([dialog, state.clouds, state.selectedCloudId, state.init !== null]))) {
    return;
  }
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
    list.append(label);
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
  show('syncVersionValue', !!value('syncVersionValue'));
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
    const current = value(id);
    if (unchanged(id, current + xmlOf(view) + xmlOf(values))) continue;
    select.replaceChildren();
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
    $('statusBarImage').dataset.image = textOf(root, 'imageType');
    setText('statusBarMessage', textOf(root, 'message'));
    const action = textOf(root, 'actionType');
    show('statusBarAction', action === 'pause' || action === 'resume' || action === 'text');
    // Without a text of its own the button says what it does, in the container's words.
    setText('statusBarAction', textOf(root, 'actionText') ||
      ({ pause: 'Pause', resume: 'Resume' })[action] || action);
  }
  $('notificationIcon').dataset.icon = state.icon;
  $('notificationIcon').setAttribute('aria-label', 'Notification icon: ' + state.icon);
  $('notificationIcon').title = 'Notification icon: ' + state.icon;
  show('account', state.signedIn && !!state.email);
  setText('accountEmail', state.email);
  show('signOut', state.signedIn);
  $('engine').checked = state.engineRunning !== false;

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
  if (list && !unchanged('alertListItems', String(list.seq))) {
    items.replaceChildren();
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

  show('trayEmpty', state.trays.length === 0);
  const trays = $('trayList');
  if (unchanged('trayList', state.trays.length + ':' + (state.trays[0] ? state.trays[0].seq : 0))) {
    return;
  }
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
      button.textContent = 'Open';
      button.setAttribute('aria-label', 'Open: ' + textOf(tray.doc, 'message'));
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
  if (menuWanted && state.signedIn) askForMenu();
  menuWanted = false;
}

// The container asks for its menu when the view or the recent files may have changed; the
// plug-in's answer arrives as the delivery's reply.
let menuWanted = false;
let menuAsked = null;
function askForMenu() {
  if (menuAsked) return;
  menuAsked = setTimeout(() => {
    menuAsked = null;
    post({ kind: 'container', name: 'GetMenuList', data: '' });
  }, 150);
}

// The account the container signed in: its profile's e-mail.
async function fetchAccount() {
  try {
    const response = await fetch('account?token=' + encodeURIComponent(token));
    const account = await response.json();
    state.email = textOf(parse(account.profile), 'Email');
  } catch (error) {
    state.email = '';
  }
  render();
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
  $('signInForm').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const user = $('userName').value.trim();
    if (!user) return;
    const clouds = Array.from(document.querySelectorAll('.privateCloud:checked')).map((c) => c.value);
    state.signingIn = true;
    render();
    post({ kind: 'host', op: 'signIn', user, privateClouds: clouds.join('\n') });
  });
  onClick('signOut', () => post({ kind: 'host', op: 'signOut' }));
  onClick('engineStart', () => post({ kind: 'host', op: 'engine', value: 'true' }));
  // The container takes its alert down as soon as it is answered.
  const answerOffline = (answer) => {
    state.offline = null;
    render();
    post({ kind: 'alert', answer });
  };
  onClick('offlineRetry', () => answerOffline('ok'));
  onClick('offlineContinue', () => answerOffline('cancel'));
  onClick('pauseResume', (ev) => post({ kind: 'container', name: 'ContainerMenuItemClicked',
    data: element('data', element('context', xmlEscape(ev.currentTarget.dataset.context || ''))) }));
  $('prefCloud').addEventListener('change', (ev) =>
    sendUi('UpdateCloudsInfo', cloudsXml(ev.target.value, state.syncPreference === 'off' ? 'off' : 'on')));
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
