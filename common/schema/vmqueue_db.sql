-- vmqueue_db: tables and first rows of a new site.
--
-- Loaded by the mariadb client (with --default-character-set=utf8mb4) and by the
-- test and install loaders, which split the text at every semicolon outside quotes and
-- drop whole lines that start with "--". Keep it that way: no DELIMITER, no
-- routines or triggers, comments only as whole "--" lines, no semicolon in them.
--
-- The sessions run with STRICT_TRANS_TABLES, so every column that some program
-- leaves out of its insert has a default here. Group columns of the per-day
-- counters and of the call rows are NOT NULL: a NULL in a unique key would let a
-- second row of the same group in.
--
-- Not created here: the monthly tables student_finger_yyyymm and
-- student_photo_yyyymm, which the programs create when a month first needs them.

-- Candidates: one row per person, exam day and subject.
CREATE TABLE IF NOT EXISTS `student_info` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Name` varchar(100) DEFAULT '',
  `IDCardNum` varchar(50) DEFAULT '',
  `IDCardNumEX` varchar(50) DEFAULT '',
  `Sex` varchar(10) DEFAULT '',
  `SchoolName` varchar(100) DEFAULT '',
  `TestDate` date DEFAULT NULL,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `KSCC` tinyint(3) NOT NULL DEFAULT 0,
  `LSH` varchar(50) DEFAULT '',
  `FromCG` tinyint(3) NOT NULL DEFAULT 0,
  `JFBJ` int(11) NOT NULL DEFAULT 0,
  `ChargeVerify` tinyint(3) NOT NULL DEFAULT 0,
  `SortSequence` int(11) NOT NULL DEFAULT 0,
  `SortSequenceEX` int(11) NOT NULL DEFAULT 0,
  `SortTime` datetime DEFAULT NULL,
  `IsMock` tinyint(3) NOT NULL DEFAULT 0,
  `FixedID` int(11) NOT NULL DEFAULT 0,
  `PhotoTable` varchar(50) DEFAULT '',
  `SignInSequence` int(11) NOT NULL DEFAULT 0,
  `SingnInTime` datetime DEFAULT NULL,
  `CanVerify` tinyint(3) NOT NULL DEFAULT 0,
  `HasVerify` tinyint(3) NOT NULL DEFAULT 0,
  `VerifyTime` datetime DEFAULT NULL,
  `IsPriority` tinyint(3) NOT NULL DEFAULT 0,
  `InsertTime` datetime DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `TestDate_TestSub` (`TestDate`, `TestSub`, `SortSequence`),
  KEY `IDCardNum` (`IDCardNum`),
  KEY `IDCardNumEX` (`IDCardNumEX`),
  KEY `FixedID` (`FixedID`),
  KEY `VerifyTime` (`VerifyTime`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Day counter of queue numbers. Subjects 1 and 4 count per slot with CarType ""
-- and CarModel 0, subjects 2 and 3 per car type, car model and slot.
CREATE TABLE IF NOT EXISTS `student_sort` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestDate` date NOT NULL,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `KSCC` tinyint(3) NOT NULL DEFAULT 0,
  `MaxSequence` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `SortGroup` (`TestSub`, `TestDate`, `CarType`, `CarModel`, `KSCC`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Day counter of sign-in numbers, grouped as student_sort without the slot.
CREATE TABLE IF NOT EXISTS `student_signin` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestDate` date NOT NULL,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `MaxSequence` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `SignInGroup` (`TestSub`, `TestDate`, `CarType`, `CarModel`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Day counter of fee tickets, one row per fee day and fee subject.
CREATE TABLE IF NOT EXISTS `fee_sort` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `FeeDate` date NOT NULL,
  `Subject` tinyint(3) NOT NULL DEFAULT 0,
  `MaxSequence` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `FeeGroup` (`FeeDate`, `Subject`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Reserved blocks of queue numbers.
CREATE TABLE IF NOT EXISTS `student_fixed_sort_rec` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestDate` date DEFAULT NULL,
  `StartSequence` int(11) NOT NULL DEFAULT 0,
  `EndSequence` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `TestDate_TestSub` (`TestDate`, `TestSub`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Each candidate row a block numbered: whether the block inserted it, the
-- numbers it gave (SignInSequence 0: sign-in left alone) and what the row held
-- before, so that importing the block again gives booked rows back their own
-- numbers instead of deleting them. A block row without an entry here (from an
-- older import) counts as a booked row that had no number.
CREATE TABLE IF NOT EXISTS `student_fixed_sort_item` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `FixedID` int(11) NOT NULL DEFAULT 0,
  `InfoID` int(11) NOT NULL DEFAULT 0,
  `IsNew` tinyint(3) NOT NULL DEFAULT 0,
  `SortSequence` int(11) NOT NULL DEFAULT 0,
  `SignInSequence` int(11) NOT NULL DEFAULT 0,
  `OldSortSequence` int(11) NOT NULL DEFAULT 0,
  `OldSortSequenceEX` int(11) NOT NULL DEFAULT 0,
  `OldSortTime` datetime DEFAULT NULL,
  `OldSignInSequence` int(11) NOT NULL DEFAULT 0,
  `OldSingnInTime` datetime DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `FixedInfo` (`FixedID`, `InfoID`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Mock-exam candidates and the car model each is routed to.
CREATE TABLE IF NOT EXISTS `student_mocklist` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Name` varchar(100) DEFAULT '',
  `IDCardNum` varchar(50) DEFAULT '',
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestDate` date DEFAULT NULL,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `UserID` int(11) NOT NULL DEFAULT 0,
  `TrueName` varchar(30) DEFAULT '',
  `PCMac` varchar(20) DEFAULT '',
  `InsType` tinyint(3) NOT NULL DEFAULT 0,
  `HasSort` tinyint(3) NOT NULL DEFAULT 0,
  `SortTime` datetime DEFAULT NULL,
  `InsTime` datetime DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `TestDate_TestSub` (`TestDate`, `TestSub`),
  KEY `IDCardNum` (`IDCardNum`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Quotas of candidates off the mock list, one per day, subject, car type and model.
CREATE TABLE IF NOT EXISTS `sort_unmock_limit` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestDate` date NOT NULL,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `MaxNo` int(11) NOT NULL DEFAULT 0,
  `SortNo` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `LimitGroup` (`TestDate`, `TestSub`, `CarType`, `CarModel`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- The single settings row of the site.
CREATE TABLE IF NOT EXISTS `baseinfo_set` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `CallTimes` int(11) NOT NULL DEFAULT 0,
  `CallTimeSpace` int(11) NOT NULL DEFAULT 0,
  `CallContent` varchar(200) DEFAULT '',
  `CallContentL` varchar(200) DEFAULT '',
  `CallContentNew` varchar(200) DEFAULT '',
  `CallContentNewEX` varchar(200) DEFAULT '',
  `ReFreshTimeSpace` int(11) NOT NULL DEFAULT 0,
  `StuNo` int(11) NOT NULL DEFAULT 0,
  `ContentBottom` varchar(200) DEFAULT '',
  `ChargeVerify` tinyint(3) NOT NULL DEFAULT 0,
  `DeductPrice` decimal(19,4) NOT NULL DEFAULT 0,
  `QueueType` tinyint(3) NOT NULL DEFAULT 0,
  `UseKSCC` tinyint(3) NOT NULL DEFAULT 0,
  `AllowNoInfo` varchar(10) DEFAULT NULL,
  `LimitSort` tinyint(3) NOT NULL DEFAULT 1,
  `FingerTimes` int(11) NOT NULL DEFAULT 3,
  `CheckFeeStep` tinyint(3) NOT NULL DEFAULT 0,
  `LimitPass` tinyint(3) NOT NULL DEFAULT 1,
  `VerifyType` tinyint(3) NOT NULL DEFAULT 0,
  `CallVerify` tinyint(3) NOT NULL DEFAULT 0,
  `AllowClearnQueueInfo` tinyint(3) NOT NULL DEFAULT 0,
  `UseEmployeeCharge` tinyint(3) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Exam slots 1 to 9. The desk adds and deletes them one row at a time.
CREATE TABLE IF NOT EXISTS `baseinfo_kscc` (
  `Id` int(11) NOT NULL AUTO_INCREMENT,
  `KSCC` tinyint(3) NOT NULL DEFAULT 0,
  `CCName` varchar(30) NOT NULL DEFAULT '',
  `BTime` time DEFAULT NULL,
  `ETime` time DEFAULT NULL,
  PRIMARY KEY (`Id`),
  UNIQUE KEY `KSCC` (`KSCC`),
  UNIQUE KEY `CCName` (`CCName`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

CREATE TABLE IF NOT EXISTS `ground_info` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `GroundName` varchar(100) DEFAULT '',
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- 1: the fee hall queues each subject apart.
CREATE TABLE IF NOT EXISTS `subject_divide` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `subject_divide` tinyint(3) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Desk operators. Passwords compare byte for byte, letter case and trailing
-- blanks included, hence the binary no-pad collation.
CREATE TABLE IF NOT EXISTS `user` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `UserName` varchar(30) NOT NULL DEFAULT '',
  `Password` varchar(50) CHARACTER SET gbk COLLATE gbk_nopad_bin NOT NULL DEFAULT '',
  `TrueName` varchar(30) DEFAULT '',
  `InUse` tinyint(3) NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`),
  KEY `UserName` (`UserName`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Call state of a group of the day, also the carrier of the board's top notice.
-- A notice row made before the group's first call becomes its call row, and a
-- notice for a new-model car type lives under the shown type ("C1(新)"), so
-- no flow needs two rows of one group: the unique key keeps two desks that make
-- the same first call at once from creating a second row.
CREATE TABLE IF NOT EXISTS `call_param` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestDate` date NOT NULL,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `CarType` varchar(20) NOT NULL DEFAULT '',
  `CarModel` int(11) NOT NULL DEFAULT 0,
  `KSCC` tinyint(3) NOT NULL DEFAULT 0,
  `CallNo` int(11) NOT NULL DEFAULT 0,
  `CallTimes` int(11) NOT NULL DEFAULT 0,
  `CallNoTotal` int(11) NOT NULL DEFAULT 0,
  `MaxSequence` int(11) NOT NULL DEFAULT 0,
  `HasCall` tinyint(3) NOT NULL DEFAULT 0,
  `CallIndex` int(11) NOT NULL DEFAULT 1,
  `TopContent` varchar(300) DEFAULT '',
  PRIMARY KEY (`id`),
  UNIQUE KEY `CallGroup` (`TestDate`, `TestSub`, `CarType`, `CarModel`, `KSCC`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Which display PC announced which call row at which call index.
CREATE TABLE IF NOT EXISTS `call_maclist` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestDate` date DEFAULT NULL,
  `CallID` int(11) NOT NULL DEFAULT 0,
  `PCMac` varchar(20) NOT NULL DEFAULT '',
  `CallIndex` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `Claim` (`TestDate`, `CallID`, `PCMac`, `CallIndex`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Same text as the dispatch screen sends when it opens.
create table if not exists `call_rec` (`Id` int(11) NOT NULL AUTO_INCREMENT, `TestDate` date DEFAULT NULL, `TestSub` tinyint(3) NOT NULL DEFAULT 0, `CarType` varchar(10) DEFAULT NULL, `CarModel` int(11) NOT NULL DEFAULT 0, `KSCC` tinyint(3) NOT NULL DEFAULT 0, `CallNo` int(11) NOT NULL DEFAULT 0, `CallNoReal` int(11) NOT NULL DEFAULT 0, `MaxSequence` int(11) NOT NULL DEFAULT 0, `UserID` int(10) NOT NULL DEFAULT 0, `TrueName` varchar(30) DEFAULT NULL, `RegTime` timestamp NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`Id`), KEY `TestDate` (`TestDate`), KEY `TestSub` (`TestSub`), KEY `CarType` (`CarType`)) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Audit of cleared queue numbers.
CREATE TABLE IF NOT EXISTS `sequence_cancelrec` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `InfoID` int(11) NOT NULL DEFAULT 0,
  `SortSequence` int(11) NOT NULL DEFAULT 0,
  `SignInSequence` int(11) NOT NULL DEFAULT 0,
  `UserID` int(11) NOT NULL DEFAULT 0,
  `TrueName` varchar(30) DEFAULT '',
  `IPAddress` varchar(50) DEFAULT '',
  `PCMac` varchar(20) DEFAULT '',
  `PCName` varchar(100) DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `InfoID` (`InfoID`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Full-screen notices, one row per subject of a notice.
CREATE TABLE IF NOT EXISTS `fulldisplay_rec` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `TestSub` tinyint(3) NOT NULL DEFAULT 0,
  `TestSubStr` varchar(20) NOT NULL DEFAULT '',
  `TestSubStrEX` varchar(100) DEFAULT '',
  `DisplayContent` varchar(1000) DEFAULT '',
  `TestDate` date DEFAULT NULL,
  `IsDel` tinyint(3) NOT NULL DEFAULT 0,
  `FullDisplay` tinyint(3) NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`),
  KEY `TestDate_TestSub` (`TestDate`, `TestSub`),
  KEY `TestDate_TestSubStr` (`TestDate`, `TestSubStr`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Staff. Several staff members may be without a card, so the card number is
-- an index, not a unique key.
CREATE TABLE IF NOT EXISTS `employee` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Name` varchar(50) DEFAULT '',
  `IDCardNum` varchar(50) DEFAULT '',
  `ICCardNum` varchar(30) DEFAULT '',
  `ICCardNo` varchar(30) DEFAULT '',
  `SubIDs` varchar(20) DEFAULT '',
  `IsDel` tinyint(3) NOT NULL DEFAULT 0,
  `Remark` varchar(200) DEFAULT '',
  PRIMARY KEY (`id`),
  KEY `ICCardNum` (`ICCardNum`),
  KEY `IDCardNum` (`IDCardNum`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Staff card balances, one row per staff member: the unique key keeps two
-- desks that make the first recharge at once from splitting the balance.
CREATE TABLE IF NOT EXISTS `employee_balance` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `EmployeeID` int(11) NOT NULL DEFAULT 0,
  `Balance` decimal(19,4) NOT NULL DEFAULT 0,
  `ChargeTotal` decimal(19,4) NOT NULL DEFAULT 0,
  `ConsumeTotal` decimal(19,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `EmployeeID` (`EmployeeID`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

CREATE TABLE IF NOT EXISTS `employee_recharge_rec` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `EmployeeID` int(11) NOT NULL DEFAULT 0,
  `ICCardNum` varchar(30) DEFAULT '',
  `Amount` decimal(19,4) NOT NULL DEFAULT 0,
  `UserID` int(11) NOT NULL DEFAULT 0,
  `TrueName` varchar(30) DEFAULT '',
  `aType` tinyint(3) NOT NULL DEFAULT 0,
  `InsTime` datetime DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `InsTime` (`InsTime`),
  KEY `EmployeeID` (`EmployeeID`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

CREATE TABLE IF NOT EXISTS `employee_pass_rec` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `EmployeeID` int(11) NOT NULL DEFAULT 0,
  `EnterTime` datetime DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `EnterTime` (`EnterTime`),
  KEY `EmployeeID` (`EmployeeID`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Fee tickets. Status: 0 waiting, 1 called, 2 being served, 3 called but not
-- served, 4 done.
CREATE TABLE IF NOT EXISTS `fee_stuinfo` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Name` varchar(100) DEFAULT '',
  `IDCardNum` varchar(50) DEFAULT '',
  `FeeDate` date DEFAULT NULL,
  `SortSequence` int(11) NOT NULL DEFAULT 0,
  `SubjectSelected` tinyint(3) NOT NULL DEFAULT 0,
  `Status` tinyint(3) NOT NULL DEFAULT 0,
  `WindowNum` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `FeeDate_Status` (`FeeDate`, `Status`),
  KEY `FeeDate_IDCardNum` (`FeeDate`, `IDCardNum`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- Which PC holds which fee window on a day: one holder per window and day.
CREATE TABLE IF NOT EXISTS `fee_windowinfo` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `FeeDate` date NOT NULL,
  `WindowNum` int(11) NOT NULL DEFAULT 0,
  `PCMac` varchar(20) DEFAULT '',
  PRIMARY KEY (`id`),
  UNIQUE KEY `FeeWindow` (`FeeDate`, `WindowNum`)
) ENGINE=InnoDB DEFAULT CHARSET=gbk;

-- First rows. Call templates take the tokens [科目] [车型] [序号] [场次].
-- [场次] stays unreplaced for rows without a slot, so the seed templates leave
-- it out (slots are off: UseKSCC 0).
INSERT INTO `baseinfo_set` (`CallTimes`, `CallTimeSpace`,
  `CallContent`, `CallContentL`, `CallContentNew`, `CallContentNewEX`,
  `ReFreshTimeSpace`, `StuNo`, `ContentBottom`, `ChargeVerify`, `DeductPrice`,
  `QueueType`, `UseKSCC`, `AllowNoInfo`, `LimitSort`, `FingerTimes`, `CheckFeeStep`,
  `LimitPass`, `VerifyType`, `CallVerify`, `AllowClearnQueueInfo`, `UseEmployeeCharge`)
SELECT 2, 3,
  '请[科目][车型]考试序号[序号]号及以前的考生到候考区准备考试',
  '请[科目]考试序号[序号]号及以前的考生到候考室准备考试',
  '请[科目][车型]新捷达考试序号[序号]号及以前的考生到候考区准备考试',
  '请[科目][车型]新桑塔纳考试序号[序号]号及以前的考生到候考区准备考试',
  5, 100, '请考生保持安静，按考试序号等候呼叫，听到呼叫后持身份证进入考区', 0, 0,
  0, 0, '1', 1, 3, 0,
  1, 0, 1, 1, 0
FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `baseinfo_set`);

INSERT INTO `ground_info` (`GroundName`)
SELECT '驾驶人考试中心' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `ground_info`);

INSERT INTO `subject_divide` (`subject_divide`)
SELECT 0 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `subject_divide`);

-- The operator account of the installation (password "admin"). The desk's
-- operator list never shows it.
INSERT INTO `user` (`UserName`, `Password`, `TrueName`, `InUse`)
SELECT 'Admin', 'admin', '系统管理员', 1 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM `user` WHERE `UserName` = 'Admin');
