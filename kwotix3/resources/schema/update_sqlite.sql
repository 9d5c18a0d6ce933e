-- Tables that an upgrade step of SQLite creates anew, one section each.
-- The first section is the main one, which the steps fill.

-- [MAIN]

-- [U10_dokument]
CREATE TABLE dokument (
  dok_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  dok_typ INTEGER NOT NULL,
  numer WVARCHAR(40) NOT NULL,
  num_num INTEGER,
  num_rok_mies INTEGER NOT NULL,
  datasprz DATE,
  datawyst DATE,
  termin DATE,
  kontr_id INTEGER,
  waluta WVARCHAR(3),
  jezyk INTEGER(11),
  dozaplaty NUMERIC(12,2),
  pozdozapl NUMERIC(12,2),
  waluta_b WVARCHAR(3),
  dozaplaty_b NUMERIC(12,2),
  pozdozapl_b NUMERIC(12,2),
  data_dost_dok DATE,
  guid VARCHAR(38) NOT NULL,
  ksef_nr VARCHAR(35),
  ksef_invref VARCHAR(36),
  ksef_sesref VARCHAR(36),
  ksef_invhash VARCHAR(45),
  ksef_invdate DATE
);
CREATE INDEX dok_nabywca ON dokument (kontr_id, datawyst, dok_id);
CREATE INDEX dok_datawyst_old ON dokument (datawyst, numer, dok_id);
CREATE INDEX dok_datawyst ON dokument (datawyst, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_numer_old ON dokument (numer, datawyst, dok_id);
CREATE INDEX dok_numer ON dokument (num_rok_mies, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_termin ON dokument (termin, datawyst, dok_id);
CREATE INDEX dok_pozdozapl ON dokument (pozdozapl, dok_id);
-- dok_guid is made once the rows are back: older rows may hold one GUID twice.

-- [U11_dokument]
CREATE TABLE dokument (
  dok_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  dok_typ INTEGER NOT NULL,
  numer WVARCHAR(40) NOT NULL,
  num_num INTEGER,
  num_rok_mies INTEGER NOT NULL,
  datasprz DATE,
  datawyst DATE,
  termin DATE,
  kontr_id INTEGER,
  waluta WVARCHAR(3),
  jezyk INTEGER(11),
  dozaplaty NUMERIC(12,2),
  pozdozapl NUMERIC(12,2),
  waluta_b WVARCHAR(3),
  dozaplaty_b NUMERIC(12,2),
  pozdozapl_b NUMERIC(12,2),
  data_dost_dok DATE,
  guid VARCHAR(38) NOT NULL,
  ksef_nr WVARCHAR(35),
  ksef_invref WVARCHAR(36),
  ksef_sesref WVARCHAR(36),
  ksef_invhash WVARCHAR(45),
  ksef_invdate DATE
);
CREATE INDEX dok_nabywca ON dokument (kontr_id, datawyst, dok_id);
CREATE INDEX dok_datawyst_old ON dokument (datawyst, numer, dok_id);
CREATE INDEX dok_datawyst ON dokument (datawyst, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_numer_old ON dokument (numer, datawyst, dok_id);
CREATE INDEX dok_numer ON dokument (num_rok_mies, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_termin ON dokument (termin, datawyst, dok_id);
CREATE INDEX dok_pozdozapl ON dokument (pozdozapl, dok_id);
-- dok_guid is made once the rows are back: older rows may hold one GUID twice.

-- [U13_bank]
CREATE TABLE bank (
  bank_id INTEGER PRIMARY KEY AUTOINCREMENT,
  nazwa WVARCHAR(40) NOT NULL COLLATE UTF16NoCase,
  bank WVARCHAR(100) NULL,
  konto WVARCHAR(100) NOT NULL,
  swift WVARCHAR(20),
  opis WVARCHAR(100)
);
CREATE UNIQUE INDEX bank_unique ON bank (nazwa, bank_id);

-- [U14_dokument]
CREATE TABLE dokument (
  dok_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  dok_typ INTEGER NOT NULL,
  numer WVARCHAR(40) NOT NULL,
  num_num INTEGER,
  num_rok_mies INTEGER NOT NULL,
  datasprz DATE,
  datawyst DATE,
  termin DATE,
  kontr_id INTEGER,
  waluta WVARCHAR(3),
  jezyk INTEGER(11),
  dozaplaty NUMERIC(12,2),
  pozdozapl NUMERIC(12,2),
  waluta_b WVARCHAR(3),
  dozaplaty_b NUMERIC(12,2),
  pozdozapl_b NUMERIC(12,2),
  data_dost_dok DATE,
  guid VARCHAR(38) NOT NULL,
  ksef_nr WVARCHAR(35),
  ksef_invref WVARCHAR(36),
  ksef_sesref WVARCHAR(36),
  ksef_invhash WVARCHAR(45),
  ksef_invdate DATE,
  status_code INTEGER,
  status_descr WVARCHAR(100)
);
CREATE INDEX dok_nabywca ON dokument (kontr_id, datawyst, dok_id);
CREATE INDEX dok_datawyst_old ON dokument (datawyst, numer, dok_id);
CREATE INDEX dok_datawyst ON dokument (datawyst, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_numer_old ON dokument (numer, datawyst, dok_id);
CREATE INDEX dok_numer ON dokument (num_rok_mies, dok_typ, num_num, numer, dok_id);
CREATE INDEX dok_termin ON dokument (termin, datawyst, dok_id);
CREATE INDEX dok_pozdozapl ON dokument (pozdozapl, dok_id);
-- dok_guid is made once the rows are back: older rows may hold one GUID twice.

-- [U15_storedoc]
CREATE TABLE storedoc (
  stordoc_id INTEGER PRIMARY KEY AUTOINCREMENT,
  stor_id INTEGER NOT NULL REFERENCES storage (stor_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  kontr_id INTEGER REFERENCES kontrahent (kontr_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  kontradr_id INTEGER REFERENCES kontr_adr (kontradr_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  related_doc WVARCHAR(50),
  numer WVARCHAR(40),
  num_num INTEGER NOT NULL,
  num_rok_mies INTEGER NOT NULL,
  stordoc_type INTEGER NOT NULL,
  datawyst DATE NOT NULL,
  datawyk DATE,
  currency WVARCHAR(3) NOT NULL,
  comments WTEXT,
  wystawil WVARCHAR(100),
  added TIMESTAMP NOT NULL DEFAULT (CURRENT_TIMESTAMP),
  added_by INTEGER NOT NULL REFERENCES `user` (user_id) ON DELETE RESTRICT ON UPDATE CASCADE
);
CREATE INDEX index_storedoc_num ON storedoc (stordoc_type, num_rok_mies, num_num);
-- storedoc_number is made once the rows are back: older rows may hold one number twice.
